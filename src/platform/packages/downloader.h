#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/async/event.h"
#include "platform/io/web_request.h"
#include "platform/packages/catalog.h"
#include "platform/packages/operation.h"

namespace Ovra {

struct DownloaderOptions {
  int maxConcurrency = 4;

  // How often a file is tried again after all of its URLs have failed.
  int retryCount = 2;

  // A host that stays below 128 bytes a second (about 1 kbit/s) for 20 s, or silent, is left for the next. Above that
  // a mobile network of 10 kbit/s still carries four files at once, and one of 20 kbit/s sixteen. Manifests, version
  // files and what the loads of web mode fetch are held to the default.
  LowSpeedLimit lowSpeedLimit{.bytesPerSecond = 128, .window = std::chrono::seconds(20)};
};

// What to fetch, and where to.
struct DownloadList {
  SharedCatalog catalog;
  std::vector<std::size_t> bundles;  // By their place in the manifest.
  std::filesystem::path folder;
};

struct DownloadProgress {
  std::string packageName;
  std::int64_t totalBytes = 0;
  std::int64_t downloadedBytes = 0;  // Never goes back, not even when a file starts over.
  int totalCount = 0;
  int downloadedCount = 0;
};

struct DownloadResult {
  std::string packageName;
  bool succeeded = false;
  std::string error;
};

// Streams files to disk on threads of its own. A file appears under its name only once its size and hash are right and
// it is on the disk, and the download ends only once the names are. The first file that cannot be had fails it; those
// that were finished stay, also after `Cancel`. Main thread only but `Cancel`.
class Downloader final : public Operation {
 public:
  Downloader(DownloadList list, DownloaderOptions options);

  int TotalCount() const { return _progress.totalCount; }
  std::int64_t TotalBytes() const { return _progress.totalBytes; }

  // Both are raised on the main thread, before the waiters resume. What a handler throws goes to the engine log.
  Event<const DownloadProgress&>& ProgressChanged() { return _progressChanged; }  // At most once a frame.
  Event<const DownloadResult&>& Completed() { return _completed; }

  // Later calls do nothing.
  void Start();

  // Fails a running download within a frame or two, and one that has not begun as soon as it does. Any thread.
  void Cancel() { _stop.request_stop(); }

 private:
  Task<> Run();
  void Report(std::int64_t bytes, int count);
  void OnDone() override;

  DownloadList _list;
  const DownloaderOptions _options;
  DownloadProgress _progress;
  std::stop_source _stop;
  Event<const DownloadProgress&> _progressChanged;
  Event<const DownloadResult&> _completed;
};

}  // namespace Ovra
