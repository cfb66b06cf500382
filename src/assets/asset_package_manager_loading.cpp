// Assets and scenes.

#include "assets/asset_log_tag.h"
#include "assets/asset_package_manager.h"
#include "core/game_log.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/packages/package_library.h"

namespace Assets::AOTScript {

using namespace Ovra;
using Logging::GameLog;

// Reports an empty name or an unknown package with a warning and null, where LoadSceneAsync
// throws, so callers must test the result before they use the handle.
std::shared_ptr<AssetHandle> AssetPackageManager::StartAssetLoad(std::string_view assetPath,
                                                                 std::string_view packageName, const AssetType& type) {
  const std::string name = NormalizePackageName(packageName);
  if (name.empty()) {
    GameLog::LogWarning(AssetLogTag, Format("[AssetPackageManager] Package name is empty, location={}", assetPath));
    return nullptr;
  }
  // The package is only looked up and not created, so it must have been set up before the first
  // load.
  const PackagePtr package = PackageLibrary::FindPackage(name);
  if (!package) {
    GameLog::LogWarning(AssetLogTag,
                        Format("[AssetPackageManager] Package not found: {}, location={}", name, assetPath));
    return nullptr;
  }
  // Returns without waiting, so the handle may still be loading or may fail later. A handle that
  // is not null does not mean that the asset is there.
  return package->LoadAssetAsync(std::string(assetPath), type, /*priority=*/0);
}

// Differs from the overload below only in the package, which is the default one for scenes.
std::shared_ptr<SceneHandle> AssetPackageManager::LoadSceneAsync(std::string_view sceneLocation,
                                                                 LoadSceneMode sceneMode, ScenePhysicsMode physicsMode,
                                                                 bool suspendLoad, std::uint32_t priority) {
  return LoadSceneAsync(sceneLocation, DefaultScenePackageName, sceneMode, physicsMode, suspendLoad, priority);
}

// An empty name or an unknown package throws, so no null comes from these checks.
std::shared_ptr<SceneHandle> AssetPackageManager::LoadSceneAsync(std::string_view sceneLocation,
                                                                 std::string_view packageName, LoadSceneMode sceneMode,
                                                                 ScenePhysicsMode physicsMode, bool suspendLoad,
                                                                 std::uint32_t priority) {
  const std::string name = NormalizePackageName(packageName);
  if (name.empty()) throw InvalidOperationError(Format("Scene package name is empty. location={}", sceneLocation));
  const PackagePtr package = PackageLibrary::FindPackage(name);
  if (!package) throw InvalidOperationError(Format("Scene package not found: {}, location={}", name, sceneLocation));
  // The flag changes its sense on the way: suspendLoad true becomes allowActivation false, which
  // holds back the scene's activation.
  return package->LoadSceneAsync(std::string(sceneLocation), sceneMode, physicsMode, /*allowActivation=*/!suspendLoad,
                                 priority);
}

}  // namespace Assets::AOTScript
