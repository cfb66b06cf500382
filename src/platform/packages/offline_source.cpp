/*
 * Serves a package from one published folder, with the blocking reads on workers. `Initialize`
 * must have ended before `RequestVersion`, which returns the version read then. Timeouts and the
 * manifest's use are ignored, as every answer comes from that folder.
 */
#include "platform/packages/offline_source.h"

#include "platform/async/worker.h"
#include "platform/packages/package_library.h"

namespace Ovra {

OfflineSource::OfflineSource(const std::string& packageName, const OfflineOptions& options)
    : PackageSource(packageName),
      _folder(
          PackageFolder::Published(packageName, options.builtIn.RootOr(PackageLibrary::BuiltInFolder(packageName)))),
      _fileSystem(options.builtIn) {}

Task<> OfflineSource::Initialize() {
  _version = co_await RunOnWorker([this] { return _folder.ReadVersion(); });
}

Task<std::string> OfflineSource::RequestVersion(bool, std::chrono::seconds) { co_return _version; }

Task<SharedCatalog> OfflineSource::LoadCatalog(std::string version, ManifestUse, std::chrono::seconds) {
  co_return ShareCatalog(Catalog(co_await RunOnWorker([&] { return _folder.OpenManifest(version, _fileSystem); })));
}

Task<SharedBundle> OfflineSource::LoadBundle(SharedCatalog catalog, std::size_t index,
                                             std::shared_ptr<BundleDemand> demand) {
  // The lambda holds its own `catalog`, so the bundle's record lives until the read is over.
  return ReadOnWorker(
      [=, this] { return _folder.ReadBundle(catalog->manifest.Bundles()[index], _fileSystem.decryptors); }, *demand);
}

}  // namespace Ovra
