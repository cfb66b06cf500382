#include "platform/modules/code_modules.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <system_error>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/json.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text.h"
#include "platform/modules/module_image.h"
#include "platform/modules/module_stamp.h"

namespace Ovra {
namespace {

struct MetadataRecord {
  std::string module;
  std::uint32_t interfaceVersion = 0;

  void Fields(auto&& field) {
    field("module", module);
    field("interfaceVersion", interfaceVersion);
  }
};

std::deque<CodeModule>& Modules() {
  static auto& modules =
      MakeImmortal<std::deque<CodeModule>>(1, CodeModule{.name = std::string(CodeModules::BuiltInName)});
  return modules;
}

// Hands the image to the system's loader through a file that exists only in memory.
void Link(const std::string& name, ByteView image) {
  const int descriptor = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (descriptor < 0) {
    throw IoError(Format("Cannot hold code module '{}' in memory: {}", name, std::generic_category().message(errno)));
  }
  // Once linked, the descriptor stays open: the loader knows modules by path, and would take the next one with the
  // same number for this one.
  bool linked = false;
  const ScopeExit closeUnlessLinked([&] {
    if (!linked) close(descriptor);
  });

  // By process number, so that debuggers can open it too.
  const std::filesystem::path path = std::filesystem::canonical("/proc/self/fd") / std::to_string(descriptor);
  File(path, File::Mode::Replace).Write(image);
  linked = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr;
  if (!linked) {
    const std::string reason = ReplaceAll(dlerror(), path.native() + ": ", "");
    throw InvalidDataError(Format("Cannot load code module '{}': {}", name, reason));
  }
}

}  // namespace

std::vector<const CodeModule*> CodeModules::Loaded() {
  std::vector<const CodeModule*> loaded;
  for (const CodeModule& module : Modules()) loaded.push_back(&module);
  return loaded;
}

const CodeModule& CodeModules::Load(ByteView image) {
  const std::string name = InspectModuleImage(image);
  for (const CodeModule& module : Modules()) {
    if (EqualsIgnoreCase(module.name, name)) return module;
  }
  Link(name, image);
  return Modules().emplace_back(name);
}

MetadataResult CodeModules::LoadSupplementaryMetadata(ByteView record) {
  MetadataRecord fields;
  try {
    ReadJson(ParseJson(AsText(record)), fields);
  } catch (const JsonError&) {
    return MetadataResult::Malformed;
  }
  if (fields.module != BuiltInName) return MetadataResult::NotABuiltInModule;
  if (fields.interfaceVersion != ModuleInterfaceVersion) return MetadataResult::WrongInterfaceVersion;
  Modules().front().metadata = ToBytes(record);
  return MetadataResult::Ok;
}

}  // namespace Ovra
