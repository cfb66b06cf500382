#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/async/async_semaphore.h"
#include "platform/packages/bundle_content.h"
#include "platform/packages/bundle_demand.h"
#include "platform/packages/catalog.h"
#include "platform/packages/downloader.h"
#include "platform/packages/file_system_parameters.h"

namespace Ovra {

using SharedBundle = std::shared_ptr<const BundleContent>;

enum class ManifestUse { Activate, Prefetch };

// How a file on the disk is told to be the one that the manifest names.
enum class FileCheck {
  BySize,
  ByHash,  // Reads it whole.
};

// The file systems of one play mode, as a package sees them. Whoever awaits one of its tasks keeps it alive. Main
// thread only, unless a function says otherwise.
class PackageSource : public std::enable_shared_from_this<PackageSource> {
 public:
  // Throws ArgumentNullError for a file system that lacks its remote service.
  static std::shared_ptr<PackageSource> Create(const std::string& packageName, const PlayModeOptions& options);

  virtual ~PackageSource() = default;

  const std::string& PackageName() const { return _packageName; }

  virtual Task<> Initialize() { co_return; }
  virtual Task<std::string> RequestVersion(bool appendTimeTicks, std::chrono::seconds timeout) = 0;

  // `version` has passed `PackageFiles::CheckVersion`.
  virtual Task<SharedCatalog> LoadCatalog(std::string version, ManifestUse use, std::chrono::seconds timeout) = 0;

  // Looks at every file. By its hash, a cached copy that fails it is removed, as a read of it would be. Any thread.
  virtual DownloadList MissingFiles(SharedCatalog catalog, FileCheck /*check*/) const {
    return {.catalog = std::move(catalog)};
  }

  // Its reads and downloads wait in line as `demand` says, and end with CancelledError if it is withdrawn first.
  virtual Task<SharedBundle> LoadBundle(SharedCatalog catalog, std::size_t index,
                                        std::shared_ptr<BundleDemand> demand) = 0;

 protected:
  explicit PackageSource(std::string packageName) : _packageName(std::move(packageName)) {}

  // Runs `read` on a worker, once it is its turn; quitting drops it unless it has begun. Nor does quitting wait for it
  // to end the task, so it may borrow the source and nothing else.
  Task<SharedBundle> ReadOnWorker(std::function<BundleContent()> read, BundleDemand& demand);

  // Calls `fetch` and awaits its task, once it is its turn.
  Task<> FetchInTurn(std::function<Task<>()> fetch, std::shared_ptr<BundleDemand> demand);

 private:
  // Starts on whichever thread has passed it a place: a worker, most often.
  Task<> Read(std::function<BundleContent()> read, CompletionSource<SharedBundle> result);

  const std::string _packageName;
  AsyncSemaphore _reads{2};  // Each read needs twice its bundle in memory.
  AsyncSemaphore _fetches{4};
};

}  // namespace Ovra
