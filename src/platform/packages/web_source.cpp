/*
 * Loads a package by URL or from files beside the build, straight into memory. Versions and
 * manifests go through _remote; for a bundle, CopiesOf lists the places in order of preference and
 * LoadBundle tries them until LoadCopy succeeds. LoadCopy reports a copy that is missing or wrong
 * as DamagedBundleError, the one exception that leads on to the next copy.
 */
#include "platform/packages/web_source.h"

#include <optional>

#include "platform/base/format.h"
#include "platform/base/uri.h"
#include "platform/io/web_request.h"
#include "platform/packages/package_folder.h"
#include "platform/packages/package_library.h"

namespace Ovra {

WebSource::WebSource(const std::string& packageName, const WebOptions& options)
    : PackageSource(packageName),
      _options(options),
      _remote(packageName, options.network),
      _serverRoot(options.server ? options.server->RootOr(PackageLibrary::BuiltInFolder(packageName)) : "") {}

Task<std::string> WebSource::RequestVersion(bool appendTimeTicks, std::chrono::seconds timeout) {
  return _remote.FetchVersion(appendTimeTicks, timeout);
}

Task<SharedCatalog> WebSource::LoadCatalog(std::string version, ManifestUse, std::chrono::seconds timeout) {
  const auto fetched = co_await _remote.FetchManifest(std::move(version), timeout);
  // Only the opened manifest goes on; the sealed bytes are freed with the fetched result.
  co_return co_await _remote.MakeCatalog(std::move(fetched->opened));
}

Task<SharedBundle> WebSource::LoadBundle(SharedCatalog catalog, std::size_t index,
                                         std::shared_ptr<BundleDemand> demand) {
  // Refers into the catalog, which this coroutine's parameter keeps alive across the awaits.
  const BundleRecord& bundle = catalog->manifest.Bundles()[index];
  std::string problems;
  for (const Copy& copy : CopiesOf(*catalog, index)) {
    try {
      co_return co_await LoadCopy(copy, bundle, demand);
    } catch (const DamagedBundleError& error) {
      problems += Format(" [{}: {}]", copy.address, error.what());
    }
  }
  throw InvalidDataError(Format("Cannot download '{}'.{}", bundle.FileName(), problems));
}

// Files beside the build come before the hosts, and each copy carries the decryptors of its own
// origin. Those pointers lead into _options, so a copy must not outlive this source.
std::vector<WebSource::Copy> WebSource::CopiesOf(const Catalog& catalog, std::size_t index) const {
  std::vector<Copy> copies;
  if (_options.server) {
    copies.push_back({.address = Format("{}/{}", _serverRoot, catalog.manifest.Bundles()[index].FileName()),
                      .isPath = !IsHttpUrl(_serverRoot),
                      .decryptors = &_options.server->decryptors});
  }
  for (const std::string_view url : catalog.UrlsOf(index)) {
    copies.push_back({std::string(url), false, &_options.network.decryptors});
  }
  return copies;
}

Task<SharedBundle> WebSource::LoadCopy(Copy copy, BundleRecord bundle, std::shared_ptr<BundleDemand> demand) {
  if (copy.isPath) {
    const auto folder = PackageFolder::Published(PackageName(), _serverRoot);
    co_return co_await ReadOnWorker(
        [=] {
          try {
            return folder.ReadBundle(bundle, *copy.decryptors);
          } catch (const IoError& error) {
            // LoadBundle goes on only after a DamagedBundleError, so a plain IoError would end the
            // load here.
            throw DamagedBundleError(error.what(), std::current_exception());  // The hosts may have it.
          }
        },
        *demand);
  }
  // Empty until FetchInTurn calls the function below, so the request is not created before its
  // turn. It lives in this frame, since its response is read afterwards.
  std::optional<WebRequest> request;
  // The manifest gives the exact size, so a longer body cannot be the right bundle.
  const WebRequestOptions options{
      .url = copy.address, .lowSpeedLimit = DownloaderOptions().lowSpeedLimit, .maxBodySize = bundle.size};
  co_await FetchInTurn([&] { return request.emplace(options).Completion(); }, demand);
  WebResponse& response = request->Response();
  if (!response.Succeeded()) throw DamagedBundleError(response.error);
  // The body is taken along, because freeing a large one is no work for a frame either.
  co_return co_await ReadOnWorker(
      [=, this, body = std::move(response.body)] {
        return OpenBundle(PackageName(), bundle, body, "", *copy.decryptors);
      },
      *demand);
}

}  // namespace Ovra
