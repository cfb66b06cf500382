#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/async_semaphore.h"
#include "platform/packages/bundle_content.h"
#include "platform/packages/downloader.h"
#include "platform/packages/file_system_parameters.h"
#include "platform/packages/manifest.h"

namespace Ovra {

// A manifest, and where its bundles were to be had when it was loaded.
struct Catalog {
  Manifest manifest;
  std::vector<std::vector<std::string>> urls;  // For each bundle. Empty in a play mode without hosts.
};

using SharedCatalog = std::shared_ptr<const Catalog>;
using SharedBundle = std::shared_ptr<const BundleContent>;

enum class ManifestUse { Activate, Prefetch };

// The file systems of one play mode, as a package sees them. Whoever awaits one of its tasks keeps it alive. Main
// thread only.
class PackageSource {
 public:
  // Throws ArgumentNullError for a file system that lacks its remote service.
  static std::shared_ptr<PackageSource> Create(const std::string& packageName, const PlayModeOptions& options);

  virtual ~PackageSource() = default;

  const std::string& PackageName() const { return _packageName; }

  virtual Task<> Initialize() { co_return; }
  virtual Task<std::string> RequestVersion(bool appendTimeTicks, std::chrono::seconds timeout) = 0;

  // `version` has passed `PackageFiles::CheckVersion`.
  virtual Task<SharedCatalog> LoadCatalog(std::string version, ManifestUse use, std::chrono::seconds timeout) = 0;

  virtual std::vector<DownloadItem> MissingFiles(const Catalog&) const { return {}; }
  virtual Task<SharedBundle> LoadBundle(SharedCatalog catalog, std::size_t index, std::uint32_t priority) = 0;

 protected:
  explicit PackageSource(std::string packageName) : _packageName(std::move(packageName)) {}

  // Runs `read` on a worker, once it is its turn.
  Task<SharedBundle> ReadOnWorker(std::function<BundleContent()> read, std::uint32_t priority);

  // Calls `fetch` and awaits its task, once it is its turn.
  Task<> FetchInTurn(std::function<Task<>()> fetch, std::uint32_t priority);

 private:
  const std::string _packageName;
  AsyncSemaphore _reads{2};  // Each needs twice its bundle in memory.
  AsyncSemaphore _fetches{4};
};

}  // namespace Ovra
