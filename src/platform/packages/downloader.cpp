/*
 * Runs a download as an operation on the main thread while the lanes do the transfer. The
 * constructor adds up the totals, Start launches Run, and Run polls the lanes each frame, reports
 * what has changed, and turns their end into success or an error. OnDone then raises the result.
 */
#include "platform/packages/downloader.h"

#include "platform/engine/engine_log.h"
#include "platform/engine/waits.h"
#include "platform/packages/download_lanes.h"

namespace Ovra {
namespace {

void LogHandlerError(const std::exception_ptr& error) { EngineLog::WriteException(error); }

}  // namespace

Downloader::Downloader(DownloadList list, DownloaderOptions options) : _list(std::move(list)), _options(options) {
  const Manifest& manifest = _list.catalog->manifest;
  // The totals are taken now, because Run gives the list away.
  _progress = {.packageName = manifest.PackageName(), .totalCount = static_cast<int>(_list.bundles.size())};
  for (const std::size_t index : _list.bundles) {
    _progress.totalBytes += static_cast<std::int64_t>(manifest.Bundles()[index].size);
  }
}

void Downloader::Start() {
  if (Status() == OperationStatus::None) Follow(Run());
}

Task<> Downloader::Run() {
  const DownloadLanes lanes(std::move(_list), _options, _stop);  // Quitting cancels the wait, which joins them.
  for (bool ended = false; !ended;) {
    co_await NextFrame();
    ended = lanes.HaveEnded();  // Asked first, so that the last report is final.
    Report(lanes.DownloadedBytes(), lanes.DownloadedCount());
  }
  if (const std::exception_ptr failure = lanes.Failure()) std::rethrow_exception(failure);
  // The lanes keep no failure for a stop, so a missing file without one means a cancelled
  // download. An empty list passes, as 0 is not below 0.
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
