#pragma once

#include <string>

#include "platform/engine/object_template.h"

namespace Ovra {

enum class LoadSceneMode {
  Single,    // Replaces all that is not persistent, and becomes the active scene.
  Additive,  // Joins what is there.
};

// A scene is stored as a template: the root gives it its name, and the root's children become roots. Main thread only.
class Scenes {
 public:
  Scenes() = delete;

  // Empty until a scene is loaded.
  static const std::string& ActiveName();

  // The old objects are destroyed inside this call, and all the new ones are in place before their first steps.
  // Throws as `ObjectTemplate::Instantiate` does, and then changes nothing.
  static void Load(const ObjectTemplate& scene, LoadSceneMode mode = LoadSceneMode::Single);
};

}  // namespace Ovra
