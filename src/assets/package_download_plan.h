#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Ovra {
class Downloader;
class Package;
}  // namespace Ovra

namespace Assets::AOTScript {

// What bringing one package to a version takes. `AssetPackageManager` makes it in the prepare step, and takes it back
// to download and to activate. It never changes.
class PackageDownloadPlan final {
 public:
  const std::string& PackageName() const { return _packageName; }
  const std::string& TargetVersion() const { return _targetVersion; }
  bool ActivateAfterDownload() const { return _activateAfterDownload; }

  // What was missing when the plan was made.
  std::int64_t TotalDownloadBytes() const { return _totalDownloadBytes; }
  int TotalDownloadCount() const { return _totalDownloadCount; }

 private:
  friend class AssetPackageManager;

  PackageDownloadPlan(std::string packageName, std::shared_ptr<Ovra::Package> package, std::string targetVersion,
                      bool activateAfterDownload, std::shared_ptr<Ovra::Downloader> downloader);
  PackageDownloadPlan(std::string packageName, std::shared_ptr<Ovra::Downloader> downloader);

  // Either may be null.
  const std::shared_ptr<Ovra::Downloader>& Downloader() const { return _downloader; }
  const std::shared_ptr<Ovra::Package>& Package() const { return _package; }

  const std::string _packageName;
  const std::string _targetVersion;
  const bool _activateAfterDownload;
  const std::int64_t _totalDownloadBytes;
  const int _totalDownloadCount;
  const std::shared_ptr<Ovra::Downloader> _downloader;
  const std::shared_ptr<Ovra::Package> _package;
};

}  // namespace Assets::AOTScript
