/*
 * Takes one package through its life: initialization sets the source and the bundle pool, a loaded
 * manifest becomes the active catalog, and assets, scenes and downloads work from that catalog.
 * The `Async` calls create an operation or handle, let it follow a private coroutine and return
 * it. What such a coroutine throws therefore ends up in the operation, not at the caller. Each
 * coroutine holds the package through `self`, so the package outlives the work even if its owner
 * lets go.
 */
#include "platform/packages/package.h"

#include "platform/async/worker.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/packages/bundle_pool.h"
#include "platform/packages/package_files.h"
#include "platform/packages/package_source.h"

namespace Ovra {

using std::chrono::seconds;

std::shared_ptr<Downloader> MissingFilesOperation::CreateDownloader(const DownloaderOptions& options) const {
  if (!Succeeded()) throw InvalidOperationError("It is not known yet which files are missing.");
  return std::make_shared<Downloader>(_missing, options);
}

Package::Package(std::string name) : _name(std::move(name)) {
  if (!IsPlainFileName(_name)) throw ArgumentError(Format("'{}' cannot be the name of a package.", _name), "name");
}

std::string Package::Version() const { return _active ? _active->manifest.Version() : ""; }

std::shared_ptr<Operation> Package::InitializeAsync(PlayModeOptions options) {
  if (InitializationStatus() == OperationStatus::Processing) {
    throw InvalidOperationError(Format("Package '{}' is still being initialized.", _name));
  }
  // A failed initialization passes both checks, so it can be tried again with a new operation.
  if (_initialization->Succeeded()) throw InvalidOperationError(Format("Package '{}' is initialized already.", _name));
  _initialization = std::make_shared<Operation>();
  _initialization->Follow(Initialize(std::move(options)));
  return _initialization;
}

Task<> Package::Initialize(PlayModeOptions options) {
  const auto self = shared_from_this();
  const std::shared_ptr<PackageSource> source = PackageSource::Create(_name, options);
  co_await source->Initialize();
  // Set once the source is ready: if its start-up throws, `_source` stays as it was and `Source`
  // goes on refusing.
  _source = source;
  _bundles = std::make_shared<BundlePool>(source);
}

std::shared_ptr<VersionOperation> Package::RequestVersionAsync(bool appendTimeTicks, int timeoutSeconds) {
  const auto operation = std::make_shared<VersionOperation>();
  // The coroutine gets the operation it reports to, and writes the result before it ends. Whoever
  // sees the operation succeed can thus read the version.
  operation->Follow(RequestVersion(operation, appendTimeTicks, timeoutSeconds));
  return operation;
}

Task<> Package::RequestVersion(std::shared_ptr<VersionOperation> operation, bool appendTimeTicks, int timeoutSeconds) {
  const auto self = shared_from_this();
  operation->_version = co_await Source().RequestVersion(appendTimeTicks, seconds(timeoutSeconds));
}

std::shared_ptr<Operation> Package::LoadManifestAsync(std::string version, int timeoutSeconds) {
  const auto operation = std::make_shared<Operation>();
  operation->Follow(LoadManifest(std::move(version), timeoutSeconds));
  return operation;
}

Task<> Package::LoadManifest(std::string version, int timeoutSeconds) {
  const auto self = shared_from_this();
  PackageFiles::CheckVersion(version);
  // Taken before the first wait, so the turn reflects when this load began, not when its catalog
  // arrived.
  RequestOrder::Turn turn = _manifestLoads.Take(/*replaces=*/true);
  // Nothing to load, but the turn still has to take effect, as this is now the latest wish.
  if (version == Version()) co_return turn.TakeEffect();
  const SharedCatalog catalog = co_await Source().LoadCatalog(version, ManifestUse::Activate, seconds(timeoutSeconds));
  if (co_await turn.Come()) {
    _active = catalog;
    turn.TakeEffect();
  } else if (Version() != version) {
    // Being overtaken is an error only if another version is active. Of two loads of version 102,
    // the one whose turn does not come still succeeds once 102 is active.
    throw InvalidOperationError(Format("The load of version {} was overtaken by that of {}.", version, Version()));
  }
}

std::shared_ptr<PrefetchOperation> Package::PrefetchManifestAsync(std::string version, int timeoutSeconds) {
  const auto operation = std::make_shared<PrefetchOperation>();
  operation->Follow(PrefetchManifest(operation, std::move(version), timeoutSeconds));
  return operation;
}

Task<> Package::PrefetchManifest(std::shared_ptr<PrefetchOperation> operation, std::string version,
                                 int timeoutSeconds) {
  const auto self = shared_from_this();
  PackageFiles::CheckVersion(version);
  const SharedCatalog catalog = co_await Source().LoadCatalog(version, ManifestUse::Prefetch, seconds(timeoutSeconds));
  // The catalog is only compared with the files and never becomes `_active`. Capturing by
  // reference works because this frame waits until the worker is done.
  operation->_missing = co_await RunOnWorker([&] { return _source->MissingFiles(catalog, FileCheck::BySize); });
}

std::shared_ptr<Downloader> Package::CreateDownloader(const DownloaderOptions& options) const {
  ThrowUnlessValid();
  // The list is made from the catalog active now. Activating another version later does not change
  // a downloader that exists already.
  return std::make_shared<Downloader>(_source->MissingFiles(_active, FileCheck::BySize), options);
}

std::shared_ptr<MissingFilesOperation> Package::CheckFilesAsync() {
  const auto operation = std::make_shared<MissingFilesOperation>();
  operation->Follow(CheckFiles(operation));
  return operation;
}

Task<> Package::CheckFiles(std::shared_ptr<MissingFilesOperation> operation) {
  const auto self = shared_from_this();
  ThrowUnlessValid();
  // A copy of the pointer, so a manifest activated during the check does not change what the files
  // are compared with.
  const SharedCatalog catalog = _active;
  operation->_missing = co_await RunOnWorker([&] { return _source->MissingFiles(catalog, FileCheck::ByHash); });
}

std::shared_ptr<AssetHandle> Package::LoadAssetAsync(std::string location, AssetType type, std::uint32_t priority) {
  const auto handle = std::make_shared<AssetHandle>();
  // The handle's own stop token goes into the load, which is how giving up the handle can end work
  // that is still waiting.
  handle->Follow(handle->Keep(LoadAsset(std::move(location), type, priority, handle->_stop.get_token())));
  return handle;
}

std::shared_ptr<SceneHandle> Package::LoadSceneAsync(std::string location, LoadSceneMode mode, ScenePhysicsMode,
                                                     bool allowActivation, std::uint32_t priority) {
  const std::shared_ptr<SceneHandle> handle(new SceneHandle(mode));
  if (allowActivation) handle->Activate();
  handle->Follow(handle->Place(
      LoadAsset(std::move(location), AssetType::Of<ObjectTemplate>(), priority, handle->_stop.get_token())));
  // The load keeps its handle until it is done, which a held scene never is unless someone activates it. So the caller
  // gets a reference of its own, whose end lets the scene go.
  return {handle.get(), [handle](SceneHandle*) { handle->Abandon(); }};
}

Task<LoadedAsset> Package::LoadAsset(std::string location, AssetType type, std::uint32_t priority,
                                     std::stop_token stop) {
  const auto self = shared_from_this();
  ThrowUnlessValid();
  // Keeps `holder`, a reference into this catalog, valid across the waits below, even if another
  // manifest becomes active meanwhile.
  const SharedCatalog catalog = _active;
  // An unknown location throws here, before any bundle is opened.
  const BundleRecord& holder = catalog->manifest.Bundles()[catalog->manifest.BundleOf(location)];
  LoadedAsset loaded{.store = co_await _bundles->OpenStore(catalog, location, priority, stop),
                     .bundle = HoldingBundle{holder.sha256, holder.locations.size() > 1}};
  ThrowIfCancelled(stop);  // Released while its bundles came: nobody needs it decoded.
  loaded.asset = co_await RunOnWorker(
      [&] { return loaded.store->Load(location, type); },
      {.band = JobBand::Decode, .priority = priority, .stop = stop, .atQuit = AtQuit::Cancellable});
  // A null result becomes a failure, so a handle does not succeed without an asset.
  if (!loaded.asset) throw InvalidDataError(Format("'{}' is not in the bundle that the manifest names.", location));
  co_return loaded;
}

// Called inside the coroutines, so using a package too early shows up as a failed operation.
PackageSource& Package::Source() const {
  if (!_source) throw InvalidOperationError(Format("Package '{}' is not initialized.", _name));
  return *_source;
}

// `LoadManifest` sets `_active` only after `Source` has let it through, so callers go on to use
// `_source` without checking it again.
void Package::ThrowUnlessValid() const {
  if (!IsValid()) throw InvalidOperationError(Format("Package '{}' has no active manifest.", _name));
}

}  // namespace Ovra
