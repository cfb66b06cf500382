#include "platform/packages/remote_package.h"

#include <algorithm>

#include "platform/async/worker.h"
#include "platform/base/format.h"
#include "platform/io/web_request.h"
#include "platform/packages/package_files.h"

namespace Ovra {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

constexpr std::uint64_t MaxSmallFileSize = 1024;

Task<SharedBytes> Get(std::string url, std::uint64_t maxSize, Deadline deadline) {
  using std::chrono::milliseconds;
  WebRequestOptions options{
      .url = std::move(url), .stallLimit = DownloaderOptions().stallLimit, .maxBodySize = maxSize};
  if (deadline) options.timeout = std::max(std::chrono::ceil<milliseconds>(*deadline - Clock::now()), milliseconds(1));
  const WebRequest request(std::move(options));
  co_await request.Completion();
  WebResponse& response = request.Response();
  if (!response.Succeeded()) throw InvalidDataError(response.error);
  co_return SharedBytes(std::move(response.body));
}

// The first result that `fetch(host, deadline)` gives without an InvalidDataError.
template <class T>
Task<T> FromAnyHost(std::string fileName, std::vector<std::string> urls, std::chrono::seconds timeout,
                    std::function<Task<T>(std::size_t, Deadline)> fetch) {
  const Clock::time_point end = Clock::now() + timeout;
  std::string problems;
  for (std::size_t host = 0; host < urls.size(); ++host) {
    const Clock::time_point now = Clock::now();
    const Clock::duration share = (end - now) / static_cast<int>(urls.size() - host);
    try {
      co_return co_await fetch(host, timeout.count() > 0 ? Deadline(now + share) : std::nullopt);
    } catch (const InvalidDataError& error) {
      problems += Format(" [{}: {}]", urls[host], error.what());
    }
  }
  throw InvalidDataError(Format("Cannot download '{}'.{}", fileName, problems));
}

std::string WithTimeTicks(const std::string& url) {
  return Format("{}{}{}", url, url.find('?') == std::string::npos ? '?' : '&',
                std::chrono::system_clock::now().time_since_epoch().count());
}

Task<std::string> GetVersion(std::string url, Deadline deadline) {
  const SharedBytes text = co_await Get(std::move(url), MaxSmallFileSize, deadline);
  co_return PackageFiles::ParseVersionFile(AsText(text.View()));
}

Task<std::shared_ptr<ManifestFile>> GetManifest(std::string packageName, std::string version, std::string url,
                                                std::string hashUrl, Deadline deadline) {
  const SharedBytes hash = co_await Get(std::move(hashUrl), MaxSmallFileSize, deadline);
  const SharedBytes bytes = co_await Get(std::move(url), Manifest::MaxFileSize, deadline);
  const auto file = std::make_shared<ManifestFile>(co_await RunOnWorker(
      [&] { return ManifestFile::Verify(ToBytes(bytes.View()), AsText(hash.View()), packageName); }));
  if (file->manifest.Version() != version) {
    throw InvalidDataError(Format("The manifest is that of version {}.", file->manifest.Version()));
  }
  co_return file;
}

}  // namespace

RemotePackage::RemotePackage(std::string packageName, std::shared_ptr<const RemoteService> remoteService)
    : _packageName(std::move(packageName)), _service(std::move(remoteService)) {
  if (!_service) throw ArgumentNullError("remoteService");
}

Task<std::string> RemotePackage::FetchVersion(bool appendTimeTicks, std::chrono::seconds timeout) const {
  const std::string fileName = PackageFiles::VersionFileName(_packageName);
  const std::vector<std::string> urls = _service->GetRemoteUrls(fileName);
  return FromAnyHost<std::string>(fileName, urls, timeout, [=](std::size_t host, Deadline deadline) {
    return GetVersion(appendTimeTicks ? WithTimeTicks(urls[host]) : urls[host], deadline);
  });
}

Task<std::shared_ptr<ManifestFile>> RemotePackage::FetchManifest(std::string version,
                                                                 std::chrono::seconds timeout) const {
  const std::string fileName = PackageFiles::ManifestFileName(_packageName, version);
  const std::vector<std::string> hashUrls = _service->GetRemoteUrls(PackageFiles::HashFileName(_packageName, version));
  std::vector<std::string> urls = _service->GetRemoteUrls(fileName);
  urls.resize(std::min(urls.size(), hashUrls.size()));  // A manifest and its hash come from one host.
  return FromAnyHost<std::shared_ptr<ManifestFile>>(
      fileName, urls, timeout, [=, this](std::size_t host, Deadline deadline) {
        return GetManifest(_packageName, version, urls[host], hashUrls[host], deadline);
      });
}

SharedCatalog RemotePackage::MakeCatalog(Manifest manifest) const {
  const auto catalog = std::make_shared<Catalog>(std::move(manifest));
  for (const BundleRecord& bundle : catalog->manifest.Bundles()) {
    catalog->urls.push_back(_service->GetRemoteUrls(bundle.FileName()));
  }
  return catalog;
}

}  // namespace Ovra
