/*
 * Asks the hosts of a package in turn for its version or manifest, and looks up the addresses of a
 * manifest's bundles. Both fetches give FromAnyHost a function that tries a single host: an
 * InvalidDataError leads on to the next host, while another exception ends the fetch. A manifest
 * is checked and parsed on a worker. MakeCatalog stays on the main thread, where the remote
 * service has to be called, and spreads its work over frames instead.
 */
#include "platform/packages/remote_package.h"

#include <algorithm>

#include "platform/async/worker.h"
#include "platform/base/format.h"
#include "platform/engine/waits.h"
#include "platform/io/web_request.h"
#include "platform/packages/downloader.h"
#include "platform/packages/package_files.h"

namespace Ovra {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;
using FetchedManifest = RemotePackage::FetchedManifest;

constexpr std::uint64_t MaxSmallFileSize = 1024;
constexpr std::chrono::microseconds ShareOfAFrame(1000);  // Of the time for work on the main thread.

Task<SharedBytes> Get(std::string url, std::uint64_t maxSize, Deadline deadline) {
  using std::chrono::milliseconds;
  WebRequestOptions options{
      .url = std::move(url), .lowSpeedLimit = DownloaderOptions().lowSpeedLimit, .maxBodySize = maxSize};
  // Rounded up and at least 1 ms, so a deadline that has just passed gives no zero or negative
  // timeout.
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
    // With 30 s and 3 hosts the first may take 10 s; if it fails after 4 s, the second may take
    // half of the 26 s left. The cast keeps the division signed, because the time left can be
    // negative and an unsigned divisor could turn that into a huge share.
    const Clock::duration share = (end - now) / static_cast<int>(urls.size() - host);
    try {
      // Awaited inside the try, because a failed task throws here. A timeout of zero or less means
      // no deadline.
      co_return co_await fetch(host, timeout.count() > 0 ? Deadline(now + share) : std::nullopt);
    } catch (const InvalidDataError& error) {
      problems += Format(" [{}: {}]", urls[host], error.what());
    }
  }
  throw InvalidDataError(Format("Cannot download '{}'.{}", fileName, problems));
}

// A query that changes with the clock keeps a cache that goes by URL from answering with an old
// version file.
std::string WithTimeTicks(const std::string& url) {
  return Format("{}{}{}", url, url.find('?') == std::string::npos ? '?' : '&',
                std::chrono::system_clock::now().time_since_epoch().count());
}

Task<std::string> GetVersion(std::string url, Deadline deadline) {
  const SharedBytes text = co_await Get(std::move(url), MaxSmallFileSize, deadline);
  co_return PackageFiles::ParseVersionFile(AsText(text.View()));
}

// The small hash file comes first, so a host that lacks it costs no manifest download. Both
// requests share one deadline.
Task<std::shared_ptr<FetchedManifest>> GetManifest(std::string url, std::string hashUrl, Deadline deadline,
                                                   std::function<Manifest(const SealedManifest&)> open) {
  const SharedBytes hash = co_await Get(std::move(hashUrl), MaxSmallFileSize, deadline);
  const SharedBytes bytes = co_await Get(std::move(url), Manifest::MaxFileSize, deadline);
  co_return co_await RunOnWorker([&] {
    SealedManifest sealed{ToBytes(bytes.View()), ToBytes(hash.View())};
    // Has to come before the next line, which moves the sealed bytes away.
    Manifest opened = open(sealed);
    return std::make_shared<FetchedManifest>(std::move(sealed), std::move(opened));
  });
}

}  // namespace

RemotePackage::RemotePackage(std::string packageName, FileSystemParameters fileSystem)
    : _packageName(std::move(packageName)), _fileSystem(std::move(fileSystem)) {
  // Checks the member, because the parameter has been moved from.
  if (!_fileSystem.remoteService) throw ArgumentNullError("remoteService");
}

Task<std::string> RemotePackage::FetchVersion(bool appendTimeTicks, std::chrono::seconds timeout) const {
  const std::string fileName = PackageFiles::VersionFileName(_packageName);
  const std::vector<std::string> urls = UrlsOf(fileName);
  return FromAnyHost<std::string>(fileName, urls, timeout, [=](std::size_t host, Deadline deadline) {
    return GetVersion(appendTimeTicks ? WithTimeTicks(urls[host]) : urls[host], deadline);
  });
}

Task<std::shared_ptr<FetchedManifest>> RemotePackage::FetchManifest(std::string version,
                                                                    std::chrono::seconds timeout) const {
  const std::string fileName = PackageFiles::ManifestFileName(_packageName, version);
  const std::vector<std::string> hashUrls = UrlsOf(PackageFiles::HashFileName(_packageName, version));
  std::vector<std::string> urls = UrlsOf(fileName);
  // One index picks from both lists, so 3 manifest URLs and 2 hash URLs leave 2 hosts to try.
  urls.resize(std::min(urls.size(), hashUrls.size()));  // A manifest and its hash come from one host.
  const auto open = [=, this](const SealedManifest& sealed) { return sealed.Open(_packageName, version, _fileSystem); };
  return FromAnyHost<std::shared_ptr<FetchedManifest>>(
      fileName, urls, timeout,
      [=](std::size_t host, Deadline deadline) { return GetManifest(urls[host], hashUrls[host], deadline, open); });
}

// Adds the addresses in the order of the manifest's bundles, so that a bundle's index finds its
// own.
Task<SharedCatalog> RemotePackage::MakeCatalog(Manifest manifest) const {
  Catalog catalog(std::move(manifest));
  for (Clock::time_point end = Clock::now() + ShareOfAFrame; const BundleRecord& bundle : catalog.manifest.Bundles()) {
    catalog.AddUrls(UrlsOf(bundle.FileName()));
    // Checked after the work, so even a slow service gets at least one bundle done per frame.
    if (Clock::now() > end) {
      co_await NextFrame();
      end = Clock::now() + ShareOfAFrame;
    }
  }
  co_return ShareCatalog(std::move(catalog));
}

std::vector<std::string> RemotePackage::UrlsOf(std::string_view fileName) const {
  return _fileSystem.remoteService->GetRemoteUrls(fileName);
}

}  // namespace Ovra
