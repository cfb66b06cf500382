#include "platform/packages/host_source.h"

#include <algorithm>

#include "platform/async/worker.h"
#include "platform/base/format.h"
#include "platform/engine/engine_log.h"
#include "platform/packages/package_library.h"

namespace Ovra {

HostSource::HostSource(const std::string& packageName, const HostOptions& options)
    : PackageSource(packageName),
      _options(options),
      _remote(packageName, options.cache),
      _cache(PackageFolder::Cache(packageName, options.cache.RootOr(PackageLibrary::CacheFolder(packageName)))) {
  if (options.builtIn) {
    _builtIn =
        PackageFolder::Published(packageName, options.builtIn->RootOr(PackageLibrary::BuiltInFolder(packageName)));
  }
}

Task<> HostSource::Initialize() {
  co_await RunOnWorker([this] {
    _cache.DropDrafts();
    if (_builtIn && _options.builtIn->copyManifestToCache) CopyBuiltInManifest();
  });
}

void HostSource::CopyBuiltInManifest() const {
  const std::string version = _builtIn->ReadVersion();
  const SealedManifest sealed = _builtIn->ReadManifest(version);
  sealed.Open(PackageName(), version, *_options.builtIn);
  try {
    _cache.WriteManifest(version, sealed);
  } catch (const IoError& error) {
    // A full disk must not keep the client from what it already has.
    EngineLog::Write(LogKind::Warning,
                     Format("The built-in manifest of '{}' is not cached: {}", PackageName(), error.what()));
  }
}

Task<std::string> HostSource::RequestVersion(bool appendTimeTicks, std::chrono::seconds timeout) {
  return _remote.FetchVersion(appendTimeTicks, timeout);
}

Task<SharedCatalog> HostSource::LoadCatalog(std::string version, ManifestUse use, std::chrono::seconds timeout) {
  LocalManifest local = co_await RunOnWorker([&] { return ReadLocalManifest(version, use); });
  if (!local.servesAlone) {
    try {
      const auto fetched = co_await _remote.FetchManifest(version, timeout);
      co_await RunOnWorker([&] {
        _cache.WriteManifest(version, fetched->sealed);
        local.manifest = std::move(fetched->opened);  // Here, as freeing the cached one would take a frame.
      });
    } catch (const InvalidDataError& error) {
      if (!local.manifest) throw;
      EngineLog::Write(LogKind::Warning, Format("A cached manifest serves instead of the host's. {}", error.what()));
    }
  }
  co_return co_await _remote.MakeCatalog(std::move(*local.manifest));
}

HostSource::LocalManifest HostSource::ReadLocalManifest(const std::string& version, ManifestUse use) const {
  if (_builtIn && _builtIn->HasManifest(version)) return {_builtIn->OpenManifest(version, *_options.builtIn), true};
  if (!_cache.HasManifest(version)) return {};
  try {
    Manifest cached = _cache.OpenManifest(version, _options.cache);
    // A version that never arrived whole may have been replaced on the host.
    const bool servesAlone = use == ManifestUse::Activate || IsWhole(cached);
    return {std::move(cached), servesAlone};
  } catch (const Error& error) {
    // It stays until a host has a better one: it may be the key or the base version that is wrong.
    if (use == ManifestUse::Prefetch) return {};
    // Start-up has another version to fall back on, and must not wait for the network.
    throw InvalidDataError(Format("The cached manifest of version {} cannot be used: {}", version, error.what()),
                           std::current_exception());
  }
}

bool HostSource::IsWhole(const Manifest& manifest) const {
  return std::ranges::all_of(manifest.Bundles(), [this](const BundleRecord& bundle) { return HasLocally(bundle); });
}

DownloadList HostSource::MissingFiles(SharedCatalog catalog, FileCheck check) const {
  DownloadList missing{.catalog = catalog, .folder = _cache.BundleFolder()};
  for (std::size_t index = 0; index < catalog->manifest.Bundles().size(); ++index) {
    const BundleRecord& bundle = catalog->manifest.Bundles()[index];
    if (!(check == FileCheck::ByHash ? HasIntactLocally(bundle) : HasLocally(bundle))) missing.bundles.push_back(index);
  }
  return missing;
}

Task<SharedBundle> HostSource::LoadBundle(SharedCatalog catalog, std::size_t index,
                                          std::shared_ptr<BundleDemand> demand) {
  const BundleRecord& bundle = catalog->manifest.Bundles()[index];
  try {
    if (HasLocally(bundle)) co_return co_await ReadOnWorker([=, this] { return ReadLocalBundle(bundle); }, *demand);
  } catch (const DamagedBundleError& error) {
    EngineLog::Write(LogKind::Warning, Format("A bundle is fetched again. {}", error.what()));
  }
  co_await FetchInTurn([&] { return Download(catalog, index); }, demand);
  co_return co_await ReadOnWorker([=, this] { return ReadCachedBundle(bundle); }, *demand);
}

BundleContent HostSource::ReadLocalBundle(const BundleRecord& bundle) const {
  const bool isBuiltIn = _builtIn && _builtIn->HasBundle(bundle);
  try {
    if (!isBuiltIn || _cache.HasBundle(bundle)) return ReadCachedBundle(bundle);
  } catch (const DamagedBundleError&) {
    if (!isBuiltIn) throw;
  }
  return _builtIn->ReadBundle(bundle, _options.builtIn->decryptors);
}

BundleContent HostSource::ReadCachedBundle(const BundleRecord& bundle) const {
  try {
    return _cache.ReadBundle(bundle, _options.cache.decryptors);
  } catch (const DamagedBundleError&) {
    _cache.DropBundle(bundle);  // Only then: a wrong key is no reason to lose a good file.
    throw;
  }
}

bool HostSource::HasLocally(const BundleRecord& bundle) const {
  return _cache.HasBundle(bundle) || (_builtIn && _builtIn->HasBundle(bundle));
}

// In the order in which `ReadLocalBundle` tries them. What ships with the client is checked by its size alone: it is
// read-only, nothing could replace it, and reading all of it at every start would cost a slow phone dearly.
bool HostSource::HasIntactLocally(const BundleRecord& bundle) const {
  try {
    _cache.CheckBundle(bundle);
    return true;
  } catch (const DamagedBundleError&) {
    _cache.DropBundle(bundle);
  } catch (const IoError&) {
    // Missing, or unreadable for now: either way, not there.
  }
  return _builtIn && _builtIn->HasBundle(bundle);
}

Task<> HostSource::Download(SharedCatalog catalog, std::size_t index) const {
  const auto downloader =
      std::make_shared<Downloader>(DownloadList{catalog, {index}, _cache.BundleFolder()}, DownloaderOptions());
  downloader->Start();
  co_await downloader->Completion();
  if (!downloader->Succeeded()) throw Error(downloader->ErrorText());
}

}  // namespace Ovra
