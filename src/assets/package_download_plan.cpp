/*
 * Fills a plan once, at its construction, and takes the download totals from the downloader at
 * that moment.
 */
#include "assets/package_download_plan.h"

#include <utility>

#include "platform/packages/downloader.h"

namespace Assets::AOTScript {

// Members are initialized in the order of their declaration. The totals must stay declared before
// _downloader, because they read the parameter before it is moved away.
PackageDownloadPlan::PackageDownloadPlan(std::string packageName, std::shared_ptr<Ovra::Package> package,
                                         std::string targetVersion, bool activateAfterDownload,
                                         std::shared_ptr<Ovra::Downloader> downloader)
    : _packageName(std::move(packageName)),
      _targetVersion(std::move(targetVersion)),
      _activateAfterDownload(activateAfterDownload),
      _totalDownloadBytes(downloader ? downloader->TotalBytes() : 0),
      _totalDownloadCount(downloader ? downloader->TotalCount() : 0),
      _downloader(std::move(downloader)),
      _package(std::move(package)) {}

PackageDownloadPlan::PackageDownloadPlan(std::string packageName, std::shared_ptr<Ovra::Downloader> downloader)
    : PackageDownloadPlan(std::move(packageName), nullptr, "", true, std::move(downloader)) {}

}  // namespace Assets::AOTScript
