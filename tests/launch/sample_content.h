#pragma once

#include <string>

#include "platform/base/file.h"
#include "support/packed_content.h"

namespace Ovra::Testing {

inline std::string SampleModule(const std::string& file) { return ReadTextFile(OVRA_SAMPLE_MODULES "/" + file); }

// A bootstrap package whose code logs "counter V counts 1" when it loads, and "user of counter V counts 2" when its
// launcher object starts.
inline ContentFiles BootstrapContent(int counterVersion) {
  const std::string root = "Assets/000Resource/Bootstrap/";
  return {
      {root + "MetadataDLL/need_load_dll.txt", "Ovra.dll.bytes"},
      {"Ovra.dll.bytes", R"({"module": "Ovra", "interfaceVersion": 1})"},
      {root + "DLL/need_load_dll.txt", "Counter.dll.bytes\nCounterUser.dll.bytes"},
      {"Counter.dll.bytes", SampleModule(std::to_string(counterVersion) + "/Counter.dll.bytes")},
      {"CounterUser.dll.bytes", SampleModule("CounterUser.dll.bytes")},
      {root + "Prefab/Launcher.prefab", R"({"name": "Game", "components": [{"type": "CounterUser"}]})"},
  };
}

}  // namespace Ovra::Testing
