#include "platform/modules/code_modules.h"

#include <link.h>

#include <cstring>

#include "core/global_event.h"
#include "platform/base/file.h"
#include "platform/engine/component_registry.h"
#include "platform/modules/module_image.h"
#include "samples/counter.h"
#include "support/engine_test.h"

namespace Ovra {
namespace {

using namespace ::testing;
using Modules = Testing::EngineTest;

Bytes Sample(const std::string& file) { return ReadFile(OVRA_SAMPLE_MODULES "/" + file); }

// The middle of the file range of the last loadable segment, so that a cut there is inside a segment in any build.
std::size_t MiddleOfLastSegment(const Bytes& image) {
  ElfW(Ehdr) header;
  std::memcpy(&header, image.data(), sizeof header);
  std::size_t middle = 0;
  for (std::size_t index = 0; index < header.e_phnum; ++index) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, image.data() + header.e_phoff + (index * sizeof segment), sizeof segment);
    if (segment.p_type == PT_LOAD && segment.p_filesz > 0) middle = segment.p_offset + (segment.p_filesz / 2);
  }
  return middle;
}

std::vector<std::string> LoadedNames() {
  std::vector<std::string> names;
  for (const CodeModule* module : CodeModules::Loaded()) names.push_back(module->name);
  return names;
}

TEST_F(Modules, ALaterModuleUsesAnEarlierOneAndSharesItsStaticsAndTypes) {
  EXPECT_ERROR(CodeModules::Load(Sample("CounterUser.dll.bytes")), InvalidDataError,
               StartsWith("Cannot load code module 'CounterUser': undefined symbol"));

  CodeModules::Load(Sample("2/Counter.dll.bytes"));
  CodeModules::Load(Sample("CounterUser.dll.bytes"));
  int heard = 0;
  const Disposable listener =
      Assets::AOTScript::GlobalEvent::Receive<Samples::Counted>().Subscribe([&](auto&) { ++heard; });
  ComponentRegistry::Add(*SceneObject::Create(), "CounterUser");
  EXPECT_EQ(heard, 1);
  EXPECT_THAT(log.Lines(), ElementsAre("L counter 2 counts 1", "L user of counter 2 counts 2"));
  EXPECT_THAT(LoadedNames(), ElementsAre("Ovra", "Counter", "CounterUser"));
}

TEST_F(Modules, ASecondVersionNeverMixesWithTheFirst) {
  const CodeModule& first = CodeModules::Load(Sample("1/Counter.dll.bytes"));
  EXPECT_EQ(&CodeModules::Load(Sample("2/Counter.dll.bytes")), &first);
  EXPECT_THAT(log.Lines(), ElementsAre("L counter 1 counts 1"));
}

TEST_F(Modules, ForeignBytesAreRefusedBeforeTheyRun) {
  Bytes cut = Sample("1/Counter.dll.bytes");
  cut.resize(MiddleOfLastSegment(cut));
  const std::pair<Bytes, const char*> cases[] = {
      {{}, "not a code module"},
      {ToBytes(AsBytes("#!/bin/sh")), "not a code module"},
      {cut, "truncated"},
      {Sample("libsample_unstamped.so"), "states no module name"},
      {Sample("libsample_future.so"), "'Future' was built for interface version 2, but this client has version 1"},
  };
  for (const auto& [image, message] : cases) {
    EXPECT_ERROR(CodeModules::Load(image), InvalidDataError, HasSubstr(message));
  }
  EXPECT_THAT(LoadedNames(), ElementsAre("Ovra"));
}

TEST_F(Modules, DamagedHeadersAreNeverReadOutOfBounds) {
  Bytes image = Sample("1/Counter.dll.bytes");
  int refused = 0;
  for (std::uint8_t& byte : std::span(image).first(1024)) {
    const std::uint8_t original = std::exchange(byte, 0xFF);
    try {
      InspectModuleImage(image);
    } catch (const InvalidDataError&) {
      ++refused;
    }
    byte = original;
  }
  EXPECT_GT(refused, 0);
}

TEST_F(Modules, MetadataIsCheckedAndKept) {
  using enum MetadataResult;
  constexpr std::string_view Good = R"({"module": "Ovra", "interfaceVersion": 1, "more": []})";
  for (const auto& [record, result] : {std::pair{Good, Ok},
                                       {"MZ", Malformed},
                                       {R"({"module": 1})", Malformed},
                                       {R"({"module": "Counter", "interfaceVersion": 1})", NotABuiltInModule},
                                       {R"({"module": "Ovra", "interfaceVersion": 2})", WrongInterfaceVersion}}) {
    EXPECT_EQ(CodeModules::LoadSupplementaryMetadata(AsBytes(record)), result) << record;
  }
  EXPECT_EQ(AsText(CodeModules::Loaded().front()->metadata), Good);
}

}  // namespace
}  // namespace Ovra
