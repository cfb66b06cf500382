#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/async/request_order.h"
#include "platform/packages/asset_handle.h"
#include "platform/packages/downloader.h"
#include "platform/packages/file_system_parameters.h"
#include "platform/packages/operation.h"
#include "platform/packages/scene_handle.h"

namespace Ovra {

class BundlePool;
class PackageSource;

class VersionOperation final : public Operation {
 public:
  // Empty unless it has succeeded.
  const std::string& Version() const { return _version; }

 private:
  friend class Package;
  std::string _version;
};

// Ends with what the client lacks of one version.
class MissingFilesOperation : public Operation {
 public:
  // For the files of that version that the client lacked. Throws InvalidOperationError unless it succeeded.
  std::shared_ptr<Downloader> CreateDownloader(const DownloaderOptions& options) const;

 private:
  friend class Package;
  DownloadList _missing;
};

class PrefetchOperation final : public MissingFilesOperation {};

// A named set of assets, of which one version at a time is active. Made by `PackageLibrary`. Main thread only.
//
// Operations and handles are never null. On a package that is not ready for them they fail with a text that says so.
// A time-out of zero or less means none.
class Package : public std::enable_shared_from_this<Package> {
 public:
  // Throws ArgumentError for a name that cannot name a folder.
  explicit Package(std::string name);

  const std::string& Name() const { return _name; }
  OperationStatus InitializationStatus() const { return _initialization->Status(); }

  // Whether a manifest is active.
  bool IsValid() const { return _active != nullptr; }

  // Of the active manifest. Empty without one.
  std::string Version() const;

  // Sets up the file systems, and activates no manifest. May be repeated after a failure; throws InvalidOperationError
  // while an earlier call is processing, and once one has succeeded.
  std::shared_ptr<Operation> InitializeAsync(PlayModeOptions options);

  // Reads the version file: the remote one in host and web mode, where `appendTimeTicks` defeats caches on the way.
  std::shared_ptr<VersionOperation> RequestVersionAsync(bool appendTimeTicks, int timeoutSeconds);

  // Makes a manifest the active one; a failure changes nothing. Of loads that overlap, the one asked for last wins: an
  // earlier one that ends after it fails, unless they asked for the same version. A load of the active version ends
  // inside this call, and so overtakes the loads under way. Host mode asks the network only for a manifest that is
  // neither built in nor cached: a cached one that is damaged, or of another base version, fails the load.
  std::shared_ptr<Operation> LoadManifestAsync(std::string version, int timeoutSeconds);

  // Gets a manifest without activating it. Host mode asks the network unless the version is built in, or cached whole
  // for this base version. The answer replaces the cached manifest; without one, a usable cached manifest serves.
  std::shared_ptr<PrefetchOperation> PrefetchManifestAsync(std::string version, int timeoutSeconds);

  // For the files of the active version that the client lacks. Throws InvalidOperationError unless it is valid.
  std::shared_ptr<Downloader> CreateDownloader(const DownloaderOptions& options) const;

  // The same by the bytes of each file, so that one which changed on the disk is lacking too, and its cached copy is
  // removed. For a version that has to run without the network. Fails unless the package is valid.
  std::shared_ptr<MissingFilesOperation> CheckFilesAsync();

  // Where loads have to queue, to be read, downloaded or decoded, a higher priority goes first. Decodes wait behind all
  // other work on the workers. A load lifts the reading or downloading of the bundle that an earlier load queued, until
  // it is released. What only released loads wanted leaves the queue.
  std::shared_ptr<AssetHandle> LoadAssetAsync(std::string location, AssetType type, std::uint32_t priority = 0);

  template <Asset T>
  std::shared_ptr<AssetHandle> LoadAssetAsync(std::string location, std::uint32_t priority = 0) {
    return LoadAssetAsync(std::move(location), AssetType::Of<T>(), priority);
  }

  // A scene that its caller drops before it is activated lets go of everything.
  std::shared_ptr<SceneHandle> LoadSceneAsync(std::string location, LoadSceneMode mode, ScenePhysicsMode physicsMode,
                                              bool allowActivation, std::uint32_t priority);

 private:
  Task<> Initialize(PlayModeOptions options);
  Task<> RequestVersion(std::shared_ptr<VersionOperation> operation, bool appendTimeTicks, int timeoutSeconds);
  Task<> LoadManifest(std::string version, int timeoutSeconds);
  Task<> PrefetchManifest(std::shared_ptr<PrefetchOperation> operation, std::string version, int timeoutSeconds);
  Task<> CheckFiles(std::shared_ptr<MissingFilesOperation> operation);
  Task<LoadedAsset> LoadAsset(std::string location, AssetType type, std::uint32_t priority, std::stop_token stop);
  PackageSource& Source() const;
  void ThrowUnlessValid() const;

  const std::string _name;
  std::shared_ptr<Operation> _initialization = std::make_shared<Operation>();
  std::shared_ptr<PackageSource> _source;
  std::shared_ptr<BundlePool> _bundles;
  SharedCatalog _active;
  RequestOrder _manifestLoads;
};

}  // namespace Ovra
