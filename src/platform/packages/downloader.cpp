#include "platform/packages/downloader.h"

#include "platform/engine/engine_log.h"
#include "platform/engine/waits.h"
#include "platform/packages/download_lanes.h"

namespace Ovra {
namespace {

void LogHandlerError(const std::exception_ptr& error) { EngineLog::WriteException(error); }

}  // namespace

Downloader::Downloader(std::string packageName, std::vector<DownloadItem> items, DownloaderOptions options)
    : _items(std::move(items)),
      _options(options),
      _progress{.packageName = std::move(packageName), .totalCount = static_cast<int>(_items.size())} {
  for (const DownloadItem& item : _items) _progress.totalBytes += static_cast<std::int64_t>(item.size);
}

void Downloader::Start() {
  if (Status() == OperationStatus::None) Follow(Run());
}

Task<> Downloader::Run() {
  const DownloadLanes lanes(std::move(_items), _options, _stop);  // Quitting cancels the wait, which joins them.
  for (bool ended = false; !ended;) {
    co_await NextFrame();
    ended = lanes.HaveEnded();  // Asked first, so that the last report is final.
    Report(lanes.DownloadedBytes(), lanes.DownloadedCount());
  }
  if (const std::exception_ptr failure = lanes.Failure()) std::rethrow_exception(failure);
  if (_progress.downloadedCount < _progress.totalCount) throw Error("The download was cancelled.");
}

void Downloader::Report(std::int64_t bytes, int count) {
  if (bytes == _progress.downloadedBytes && count == _progress.downloadedCount) return;
  _progress.downloadedBytes = bytes;
  _progress.downloadedCount = count;
  _progressChanged.RaiseGuarded(LogHandlerError, _progress);
}

void Downloader::OnDone() {
  _completed.RaiseGuarded(LogHandlerError, {_progress.packageName, Succeeded(), ErrorText()});
}

}  // namespace Ovra
