#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "platform/async/task.h"
#include "platform/engine/scene_object.h"
#include "platform/modules/code_modules.h"

namespace Assets::AOTScript::Asset {

// Brings code out of a package and starts it. Main thread only.
//
// A manifest is a text with the location of one file on each line. Every failure reaches the caller, and what was
// loaded before it stays. Cancellation is noticed between files: one that is being read is read to its end.
class HotUpdatePackageLauncher {
 public:
  HotUpdatePackageLauncher() = delete;

  // Hands each listed record to the module runtime. One that the runtime rejects is logged, and the next follows.
  static Ovra::Task<> LoadMetadataAssembliesFromManifestAsync(std::string manifestLocation, std::string packageName,
                                                              std::stop_token cancellationToken);

  // One module for each line, in order. None is null.
  static Ovra::Task<std::vector<const Ovra::CodeModule*>> LoadAssembliesFromManifestAsync(
      std::string manifestLocation, std::string packageName, std::stop_token cancellationToken);

  // `assemblyName` is the module's location. If a loaded module is named like that file, less ".dll.bytes" and in any
  // case, it is the result and nothing is read.
  static Ovra::Task<const Ovra::CodeModule*> LoadAssemblyAsync(std::string assemblyName, std::string packageName,
                                                               std::stop_token cancellationToken);

  // A new root from the template at that location. It keeps its asset loaded for as long as it lives; it tests false if
  // its first step destroyed it.
  static Ovra::Task<Ovra::Ref<Ovra::SceneObject>> InstantiateLauncherAsync(std::string assetLocation,
                                                                           std::string packageName,
                                                                           std::stop_token cancellationToken);
};

}  // namespace Assets::AOTScript::Asset
