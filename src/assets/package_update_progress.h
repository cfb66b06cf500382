#pragma once

#include <cstdint>
#include <string>

namespace Assets::AOTScript {

// How far the download of one package has come.
class PackageUpdateProgress {
 public:
  PackageUpdateProgress(std::string packageName, std::int64_t totalBytes, std::int64_t downloadedBytes, int totalCount,
                        int downloadedCount, std::string status = "", int packageIndex = 0, int packageTotal = 0);

  const std::string& PackageName() const { return _packageName; }
  std::int64_t DownloadedBytes() const { return _downloadedBytes; }
  std::int64_t TotalBytes() const { return _totalBytes; }
  int TotalCount() const { return _totalCount; }
  int DownloadedCount() const { return _downloadedCount; }

  // The share of the bytes, not clamped. 0 when there are none to download.
  float Progress() const;

  const std::string& Status() const { return _status; }

  // The package's position in an update run, from 1, and the number of packages in it. 0 outside a run.
  int PackageIndex() const { return _packageIndex; }
  int PackageTotal() const { return _packageTotal; }

  // Such as "MainAssetPackage (2/3) | 下载中 | 25.00% | 512/2048 bytes | 1/4".
  std::string ToString() const;

 private:
  std::string _packageName;
  std::int64_t _downloadedBytes;
  std::int64_t _totalBytes;
  int _totalCount;
  int _downloadedCount;
  std::string _status;
  int _packageIndex;
  int _packageTotal;
};

}  // namespace Assets::AOTScript
