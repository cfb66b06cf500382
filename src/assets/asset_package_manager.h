#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "assets/package_download_plan.h"
#include "assets/package_update_progress.h"
#include "core/asset_package_config.h"
#include "core/package_launch_settings.h"
#include "platform/async/task.h"
#include "platform/engine/object_template.h"
#include "platform/packages/package.h"
#include "platform/packages/package_files.h"

namespace Assets::AOTScript {

class GameRemoteServices;

// The client's one front to its packages: it starts the bootstrap package, updates the others, and loads assets and
// scenes. It lasts as long as the process. Main thread only.
//
// Start-up and update runs must not overlap. A cancelled one ends with CancelledError, while a manifest that it was
// waiting for loads on, and becomes active unless a later run has activated another.
class AssetPackageManager final {
 public:
  using PlanPtr = std::shared_ptr<const PackageDownloadPlan>;
  using ProgressCallback = std::function<void(const PackageUpdateProgress&)>;

  static constexpr std::uint32_t DefaultScenePriority = 100;

  AssetPackageManager(const AssetPackageManager&) = delete;
  AssetPackageManager& operator=(const AssetPackageManager&) = delete;

  static AssetPackageManager& Instance();

  // Starts the package library, unless it is running.
  void Init();

  // --- Start-up ---

  // Activates a complete version of the bootstrap package: the committed one if it can, else the built-in one. It
  // downloads no bundle, and in host mode needs no network.
  Ovra::Task<> InitializeBootstrapPackageForLaunchAsync(std::stop_token cancellationToken);

  // The same, without cancellation. The version is ignored.
  Ovra::Task<> InitializeBuildinBootstrapPackage(int assetVersion);

  // --- Updates ---

  // Prepares, downloads and activates each configured package in turn. The first failure ends the run and undoes
  // nothing. The bootstrap package is only downloaded: after `AppConst::CommitResourceVersion`, the next start uses it.
  Ovra::Task<> UpdateAllConfiguredPackages(int assetVersion, ProgressCallback onDownloadProgress = nullptr);
  Ovra::Task<> UpdateAllConfiguredPackages(int assetVersion, std::stop_token cancellationToken,
                                           ProgressCallback onDownloadProgress = nullptr);

  // Another name for `UpdateAllConfiguredPackages`.
  Ovra::Task<> UpdateMainPackage(int assetVersion, ProgressCallback onDownloadProgress = nullptr);

  // Initialises the package if need be, and finds out what it lacks for that version. The active version stays.
  Ovra::Task<PlanPtr> PreparePackageDownloadAsync(std::string packageName, int assetVersion,
                                                  std::stop_token cancellationToken = {});

  // The index and the total are only passed on to the callback. To try again after a failure, prepare again.
  Ovra::Task<> DownloadPackageUpdateAsync(PlanPtr plan, ProgressCallback onDownloadProgress = nullptr,
                                          int packageIndex = 0, int packageTotal = 0);
  Ovra::Task<> DownloadPackageUpdateAsync(PlanPtr plan, std::stop_token cancellationToken,
                                          ProgressCallback onDownloadProgress = nullptr, int packageIndex = 0,
                                          int packageTotal = 0);

  Ovra::Task<> ActivateDownloadedPackageAsync(PlanPtr plan, std::stop_token cancellationToken = {});

  // The "base-" part of the remote addresses of packages that are initialised from now on. With 0 or less it is the
  // configured main version, or failing that the resource version. A cached version serves only the base that it came
  // from, so set the same one again when starting without a server.
  void SetRemoteBaseVersion(int baseVersion) { _remoteBaseVersion = baseVersion; }

  // --- Loading ---

  // Starts a load, whose handle the caller awaits and releases. Warns and gives null if there is no such package.
  template <Ovra::Asset T = Ovra::ObjectTemplate>
  std::shared_ptr<Ovra::AssetHandle> LoadAssetAsync(
      std::string_view assetPath, std::string_view packageName = Asset::PackageLaunchSettings::MainAssetPackageName) {
    return StartAssetLoad(assetPath, packageName, Ovra::AssetType::Of<T>());
  }

  // With `suspendLoad`, the scene waits for the handle's `Activate`. Throws InvalidOperationError if there is no such
  // package.
  std::shared_ptr<Ovra::SceneHandle> LoadSceneAsync(std::string_view sceneLocation,
                                                    Ovra::LoadSceneMode sceneMode = Ovra::LoadSceneMode::Single,
                                                    Ovra::ScenePhysicsMode physicsMode = Ovra::ScenePhysicsMode::None,
                                                    bool suspendLoad = false,
                                                    std::uint32_t priority = DefaultScenePriority);
  std::shared_ptr<Ovra::SceneHandle> LoadSceneAsync(std::string_view sceneLocation, std::string_view packageName,
                                                    Ovra::LoadSceneMode sceneMode = Ovra::LoadSceneMode::Single,
                                                    Ovra::ScenePhysicsMode physicsMode = Ovra::ScenePhysicsMode::None,
                                                    bool suspendLoad = false,
                                                    std::uint32_t priority = DefaultScenePriority);

 private:
  using PackagePtr = std::shared_ptr<Ovra::Package>;

  static constexpr int RemoteOperationTimeout = 60;  // Seconds.
  static constexpr std::string_view SandboxManifestFolderName = Ovra::PackageFiles::ManifestFolderName;
  static constexpr std::string_view DefaultScenePackageName = Asset::PackageLaunchSettings::SceneAssetPackageName;

  AssetPackageManager();

  // asset_package_manager.cpp
  // Once for each package. Throws Error(failure) if that fails, with the reason as its cause if the play mode is
  // unknown.
  Ovra::Task<> InitializePackage(PackagePtr package, int assetVersion, bool includeBundledFileSystem,
                                 std::string failure);
  // Throws NotSupportedError for an unknown play mode.
  Ovra::Task<bool> InitializePackageCore(PackagePtr package, int assetVersion, bool includeBundledFileSystem);
  static Ovra::Task<bool> EditorInitPackage(PackagePtr package);
  static Ovra::Task<bool> OfflineInitPackage(PackagePtr package);
  Ovra::Task<bool> OnlineInitPackage(PackagePtr package, int assetVersion, bool includeBundledFileSystem);
  Ovra::Task<bool> WebInitPackage(PackagePtr package, int assetVersion, bool includeBundledFileSystem);
  Ovra::FileSystemParameters RegisterRemoteServices(const std::string& packageName, int assetVersion);
  int ResolveRemoteBaseVersion(int fallback) const;
  void SetRemotePackageVersion(const std::string& packageName, int assetVersion);
  bool ShouldUseBundledFileSystem(std::string_view packageName, bool isBootstrapPackage) const;
  static bool HasBuiltinManifest(std::string_view packageName);
  Ovra::Task<> EnsurePackageManifestAsync(PackagePtr package, bool forceRefresh);
  static Ovra::Task<> WaitForOperationAsync(std::shared_ptr<Ovra::Operation> operation,
                                            std::stop_token cancellationToken);
  static PackagePtr GetOrCreatePackage(const std::string& packageName);
  static std::string NormalizePackageName(std::string_view packageName);
  Ovra::DownloaderOptions CreateResourceDownloaderOptions() const;
  bool PlaysWithoutRemote() const;
  bool IsDebugLoggingEnabled() const;
  void LogDebug(std::string_view message) const;

  // asset_package_manager_bootstrap.cpp
  Ovra::Task<> ActivateHostBootstrapAsync(PackagePtr package, std::string builtinVersion,
                                          std::stop_token cancellationToken);
  Ovra::Task<> ActivateWebBootstrapAsync(PackagePtr package, std::string builtinVersion,
                                         std::stop_token cancellationToken);
  Ovra::Task<bool> TryActivateCachedBootstrapVersionAsync(PackagePtr package, std::string packageVersion,
                                                          std::stop_token cancellationToken);
  Ovra::Task<bool> TryActivateWebBootstrapVersionAsync(PackagePtr package, int resourceVersion,
                                                       std::stop_token cancellationToken);
  Ovra::Task<bool> TryActivateCompleteBootstrapVersionAsync(PackagePtr package, std::string packageVersion,
                                                            std::stop_token cancellationToken);
  static bool HasCachedPackageManifest(std::string_view packageName, std::string_view packageVersion);

  // asset_package_manager_update.cpp
  std::vector<std::string> GetConfiguredUpdatePackageNames() const;
  static void AddPackageName(std::vector<std::string>& list, std::string_view name);

  // asset_package_manager_loading.cpp
  static std::shared_ptr<Ovra::AssetHandle> StartAssetLoad(std::string_view assetPath, std::string_view packageName,
                                                           const Ovra::AssetType& type);

  static AssetPackageManager* _instance;

  const Ovra::Ref<AssetPackageConfig> _config;
  int _remoteBaseVersion = 0;
  std::set<std::string> _initializedPackageNames;
  std::map<std::string, std::shared_ptr<GameRemoteServices>> _remoteServices;
};

}  // namespace Assets::AOTScript
