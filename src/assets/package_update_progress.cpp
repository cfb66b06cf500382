/*
 * Holds one snapshot of a package's download and turns its numbers into a share or a line of text.
 */
#include "assets/package_update_progress.h"

#include <utility>

#include "platform/base/format.h"

namespace Assets::AOTScript {

using namespace Ovra;

PackageUpdateProgress::PackageUpdateProgress(std::string packageName, std::int64_t totalBytes,
                                             std::int64_t downloadedBytes, int totalCount, int downloadedCount,
                                             std::string status, int packageIndex, int packageTotal)
    : _packageName(std::move(packageName)),
      _downloadedBytes(downloadedBytes),
      _totalBytes(totalBytes),
      _totalCount(totalCount),
      _downloadedCount(downloadedCount),
      _status(std::move(status)),
      _packageIndex(packageIndex),
      _packageTotal(packageTotal) {}

// The test for a positive total avoids a division by zero. 512 of 2048 bytes gives 0.25.
float PackageUpdateProgress::Progress() const {
  return _totalBytes > 0 ? static_cast<float>(_downloadedBytes) / static_cast<float>(_totalBytes) : 0;
}

std::string PackageUpdateProgress::ToString() const {
  // Without a run there is no position, and the text goes straight from the name to the status.
  const std::string position = _packageTotal > 0 ? Format(" ({0}/{1})", _packageIndex, _packageTotal) : "";
  // The cast comes before the multiplication, so large byte counts cannot overflow an integer.
  const float percent =
      _totalBytes > 0 ? static_cast<float>(_downloadedBytes) * 100 / static_cast<float>(_totalBytes) : 0;
  return Format("{0}{1} | {2} | {3:.2f}% | {4}/{5} bytes | {6}/{7}", _packageName, position, _status, percent,
                _downloadedBytes, _totalBytes, _downloadedCount, _totalCount);
}

}  // namespace Assets::AOTScript
