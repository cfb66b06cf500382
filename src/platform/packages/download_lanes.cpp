/*
 * Downloads a list of bundles on several threads that share a counter for the next item, a stop
 * source and the host to try first. For each bundle a lane goes from Download through the hosts to
 * Fetch, where the web request feeds an IncomingFile that batches, writes and hashes the body. The
 * checked drafts gather in the lane's file group, which is committed when the lane ends. The first
 * failure is kept and stops the other lanes.
 */
#include "platform/packages/download_lanes.h"

#include <algorithm>
#include <condition_variable>

#include "platform/base/crypto.h"
#include "platform/base/format.h"
#include "platform/io/web_request.h"
#include "platform/packages/package_folder.h"

namespace Ovra {
namespace {

constexpr std::chrono::milliseconds RetryPause(100);  // Times the number of the retry.
constexpr std::size_t MaxUnflushedFiles = 128;        // Of all lanes together.

void Pause(std::chrono::milliseconds duration, const std::stop_token& stop) {
  std::mutex mutex;
  std::unique_lock lock(mutex);
  std::condition_variable_any().wait_for(lock, stop, duration, [] { return false; });
  ThrowIfCancelled(stop);
}

// Takes a body on its way to the disk, in batches. The last batch is stored by the lane, so that the web thread, which
// all lanes share, neither writes nor hashes a small file.
class IncomingFile {
 public:
  explicit IncomingFile(const std::filesystem::path& target) : _writer(std::make_unique<AtomicFileWriter>(target)) {
    _batch.reserve(BatchSize);
  }

  std::uint64_t Size() const { return _size; }

  void Write(ByteView piece) {
    try {
      // A body of up to 96 KiB never overfills a batch, so nothing of it is written or hashed
      // before Finish.
      if (_batch.size() + piece.size() > BatchSize) StoreBatch();
    } catch (const IoError&) {
      _diskFailure = std::current_exception();
      throw;
    }
    _batch.insert(_batch.end(), piece.begin(), piece.end());
    _size += piece.size();
  }

  // Throws IoError if the disk is to blame, and InvalidDataError if the host is.
  std::unique_ptr<AtomicFileWriter> Finish(const WebResponse& response, const BundleRecord& bundle) {
    // Comes before the response, since a failed write is not the host's fault: the loops over
    // hosts and retries catch InvalidDataError alone.
    if (_diskFailure) std::rethrow_exception(_diskFailure);
    if (!response.Succeeded()) throw InvalidDataError(response.error);
    StoreBatch();
    CheckStoredBundle(bundle, _size, _digest.Finish());
    return std::move(_writer);
  }

 private:
  static constexpr std::size_t BatchSize = 96 << 10;

  void StoreBatch() {
    _writer->Write(_batch);
    _digest.Update(_batch);
    _batch.clear();
  }

  std::unique_ptr<AtomicFileWriter> _writer;
  Digest _digest = Digest::Sha256();
  Bytes _batch;
  std::uint64_t _size = 0;
  std::exception_ptr _diskFailure;
};

}  // namespace

// One file's share of the downloaded bytes: as far as its best attempt has come.
class DownloadLanes::Tally {
 public:
  explicit Tally(std::atomic<std::int64_t>& total) : _total(total) {}

  void Reach(std::uint64_t size) {
    // If one attempt got to 300 bytes and the next starts over, its first 300 add nothing and
    // reaching 350 adds 50.
    if (size > _counted) _total += static_cast<std::int64_t>(size - std::exchange(_counted, size));
  }

 private:
  std::atomic<std::int64_t>& _total;
  std::uint64_t _counted = 0;
};

DownloadLanes::DownloadLanes(DownloadList list, const DownloaderOptions& options, std::stop_source stop)
    : _list(std::move(list)), _options(options), _stop(std::move(stop)) {
  // An empty list starts no thread, and HaveEnded is true at once.
  const std::size_t count = std::min<std::size_t>(std::max(_options.maxConcurrency, 1), _list.bundles.size());
  while (_threads.size() < count) _threads.emplace_back([this](const std::stop_token& joining) { RunLane(joining); });
}

void DownloadLanes::RunLane(const std::stop_token& joining) {
  // Destruction signals the token of the thread, but the waits listen to the shared source, so the
  // request is passed on.
  const std::stop_callback stopAll(joining, [this] { _stop.request_stop(); });
  FileGroup finished(MaxUnflushedFiles / std::max(_options.maxConcurrency, 1));
  NoteFailureOf([&] {
    for (std::size_t next = _nextItem++; next < _list.bundles.size(); next = _nextItem++) {
      Download(_list.bundles[next], finished);
    }
  });
  // Runs even after a failure or a stop, so that files finished earlier are kept, and before the
  // lane counts as ended.
  NoteFailureOf([&] { finished.Commit(); });
  ++_endedLanes;
}

void DownloadLanes::NoteFailureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const CancelledError&) {
    // Whoever asked for the stop knows why.
  } catch (...) {
    _failure.With([](std::exception_ptr& first) { first = first ? first : std::current_exception(); });
    _stop.request_stop();
  }
}

void DownloadLanes::Download(std::size_t index, FileGroup& finished) {
  ThrowIfCancelled(_stop.get_token());
  const BundleRecord& bundle = _list.catalog->manifest.Bundles()[index];
  Tally tally(_downloadedBytes);
  // A load or another download may have fetched it since the list was made.
  for (int retry = 1; !FileHasSize(_list.folder / bundle.FileName(), bundle.size); ++retry) {
    try {
      finished.Add(FetchFromAnyHost(bundle, _list.catalog->UrlsOf(index), tally));
      break;
    } catch (const InvalidDataError&) {
      // With two retries a file gets three rounds, with pauses of 100 and 200 ms between them; the
      // third failure leaves the loop.
      if (retry > _options.retryCount) throw;
    }
    Pause(RetryPause * retry, _stop.get_token());
  }
  // Counts a file that was already there in full, so that the total is still reached.
  tally.Reach(bundle.size);
  ++_downloadedCount;
}

DownloadLanes::Draft DownloadLanes::FetchFromAnyHost(const BundleRecord& bundle,
                                                     const std::vector<std::string_view>& urls, Tally& tally) {
  std::string problems;
  // Read once, since another lane may change it: a fixed start makes the loop try each host at
  // most once. With three hosts and a start of 2 the order is 2, 0, 1.
  const std::size_t preferred = _preferredHost;
  for (std::size_t turn = 0; turn < urls.size(); ++turn) {
    const std::size_t host = (preferred + turn) % urls.size();
    try {
      Draft draft = Fetch(bundle, urls[host], tally);
      if (turn > 0) _preferredHost = host;
      return draft;
    } catch (const InvalidDataError& error) {
      problems += Format(" [{}: {}]", urls[host], error.what());
    }
  }
  throw InvalidDataError(Format("Cannot download '{}'.{}", bundle.FileName(), problems));
}

DownloadLanes::Draft DownloadLanes::Fetch(const BundleRecord& bundle, std::string_view url, Tally& tally) {
  CreateFolders(_list.folder);
  IncomingFile file(_list.folder / bundle.FileName());
  const auto sink = [&](ByteView piece) {
    file.Write(piece);
    tally.Reach(file.Size());
  };
  // Declared after the file and the sink that it feeds, so it is destroyed before them if the wait
  // throws.
  const WebRequest request(
      {.url = std::string(url), .lowSpeedLimit = _options.lowSpeedLimit, .maxBodySize = bundle.size, .sink = sink});
  request.Wait(_stop.get_token());
  return file.Finish(request.Response(), bundle);
}

}  // namespace Ovra
