#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/mutex.h"
#include "platform/packages/downloader.h"

namespace Ovra {

// The threads of a running download. Each takes the next file, sees it through, and takes another. They begin at
// construction; destruction stops and joins them.
class DownloadLanes {
 public:
  // They end early once `stop` is requested, and request it themselves at the first failure.
  DownloadLanes(DownloadList list, const DownloaderOptions& options, std::stop_source stop);

  bool HaveEnded() const { return _endedLanes == _threads.size(); }
  std::int64_t DownloadedBytes() const { return _downloadedBytes; }
  int DownloadedCount() const { return _downloadedCount; }

  // The first one, or null.
  std::exception_ptr Failure() const { return _failure.Get(); }

 private:
  class Tally;
  using Draft = std::unique_ptr<AtomicFileWriter>;

  void RunLane(const std::stop_token& joining);
  void NoteFailureOf(const std::function<void()>& work);
  void Download(std::size_t index, FileGroup& finished);
  Draft FetchFromAnyHost(const BundleRecord& bundle, const std::vector<std::string_view>& urls, Tally& tally);
  Draft Fetch(const BundleRecord& bundle, std::string_view url, Tally& tally);

  const DownloadList _list;
  const DownloaderOptions _options;
  std::stop_source _stop;

  std::atomic<std::size_t> _nextItem = 0;
  std::atomic<std::size_t> _preferredHost = 0;  // The last that delivered, so that not every file waits for a dead one.
  std::atomic<std::size_t> _endedLanes = 0;
  std::atomic<std::int64_t> _downloadedBytes = 0;
  std::atomic<int> _downloadedCount = 0;
  Synchronized<std::exception_ptr> _failure;

  std::vector<std::jthread> _threads;  // Last, so that they are joined first.
};

}  // namespace Ovra
