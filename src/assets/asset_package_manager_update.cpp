// Updates: prepare, download, activate.

#include <algorithm>
#include <utility>

#include "assets/asset_log_tag.h"
#include "assets/asset_package_manager.h"
#include "core/game_log.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"

namespace Assets::AOTScript {

using namespace Ovra;

namespace {

// Only logs the single file. The download as a whole is judged after its completion, in
// DownloadPackageUpdateAsync, which throws there.
void LogIfFailed(const DownloadResult& result) {
  if (result.succeeded) return;
  Logging::GameLog::LogError(AssetLogTag, Format("下载文件失败 - {}, 错误: {}", result.packageName, result.error));
}

}  // namespace

// A default stop token can never be stopped, so this run goes on until it ends or fails.
Task<> AssetPackageManager::UpdateAllConfiguredPackages(int assetVersion, ProgressCallback onDownloadProgress) {
  return UpdateAllConfiguredPackages(assetVersion, std::stop_token(), std::move(onDownloadProgress));
}

// Takes the packages one after another, each through all three steps before the next begins. An
// exception ends the run without a rollback: if the second of three packages fails, the first
// keeps its new version and the third is not started.
Task<> AssetPackageManager::UpdateAllConfiguredPackages(int assetVersion, std::stop_token cancellationToken,
                                                        ProgressCallback onDownloadProgress) {
  ThrowIfCancelled(cancellationToken);
  const std::vector<std::string> names = GetConfiguredUpdatePackageNames();
  const int total = static_cast<int>(names.size());
  for (int i = 0; i < total; ++i) {
    ThrowIfCancelled(cancellationToken);
    LogDebug(Format("[AssetPackageManager] Updating package ({0}/{1}): {2}", i + 1, total, names[i]));
    const PlanPtr plan = co_await PreparePackageDownloadAsync(names[i], assetVersion, cancellationToken);
    // The callback is copied and not moved, because the next round of the loop needs it again. The
    // position counts from 1.
    co_await DownloadPackageUpdateAsync(plan, cancellationToken, onDownloadProgress, i + 1, total);
    co_await ActivateDownloadedPackageAsync(plan, cancellationToken);
  }
}

// Updates all the configured packages, in spite of its name.
Task<> AssetPackageManager::UpdateMainPackage(int assetVersion, ProgressCallback onDownloadProgress) {
  return UpdateAllConfiguredPackages(assetVersion, std::move(onDownloadProgress));
}

// Makes the package ready and works out what has to be downloaded, but fetches no resource files
// itself. The plan carries the package, the target version and the downloader to the two later
// steps.
Task<AssetPackageManager::PlanPtr> AssetPackageManager::PreparePackageDownloadAsync(std::string packageName,
                                                                                    int assetVersion,
                                                                                    std::stop_token cancellationToken) {
  ThrowIfCancelled(cancellationToken);
  const std::string name = NormalizePackageName(packageName);
  if (name.empty()) throw ArgumentError("资源包名称不能为空。", "packageName");

  const PackagePtr package = GetOrCreatePackage(name);
  const bool isBootstrap = name == _config->GetBootstrapPackageName();
  co_await InitializePackage(package, assetVersion, ShouldUseBundledFileSystem(name, isBootstrap),
                             "资源包初始化失败：" + name);
  ThrowIfCancelled(cancellationToken);

  const DownloaderOptions options = CreateResourceDownloaderOptions();
  const bool activateAfterDownload = !isBootstrap;  // The running code came from that package.
  // Here the target is whatever version the local manifest has, and assetVersion does not affect
  // it. The version can be read only after the manifest is there.
  if (PlaysWithoutRemote()) {
    co_await EnsurePackageManifestAsync(package, /*forceRefresh=*/false);
    ThrowIfCancelled(cancellationToken);
    // The plan's constructor is private and open to this class as a friend. A standard helper such
    // as std::make_shared could not call it, hence the plain new.
    co_return PlanPtr(new PackageDownloadPlan(name, package, package->Version(), activateAfterDownload,
                                              package->CreateDownloader(options)));
  }

  // Must come before the prefetch, which asks for the manifest of this same version.
  SetRemotePackageVersion(name, assetVersion);
  const std::string target = std::to_string(assetVersion);
  const auto prefetch = package->PrefetchManifestAsync(target, RemoteOperationTimeout);
  co_await WaitForOperationAsync(prefetch, cancellationToken);
  if (!prefetch->Succeeded()) {
    throw Error(Format("预取目标资源清单失败：{}，版本：{}，错误：{}", name, target, prefetch->ErrorText()));
  }
  // The downloader comes from the prefetch and not from the package, because the package moves to
  // the target only in ActivateDownloadedPackageAsync.
  co_return PlanPtr(
      new PackageDownloadPlan(name, package, target, activateAfterDownload, prefetch->CreateDownloader(options)));
}

Task<> AssetPackageManager::DownloadPackageUpdateAsync(PlanPtr plan, ProgressCallback onDownloadProgress,
                                                       int packageIndex, int packageTotal) {
  return DownloadPackageUpdateAsync(std::move(plan), std::stop_token(), std::move(onDownloadProgress), packageIndex,
                                    packageTotal);
}

// Cancellation and failure both end in an exception, so a normal return means that the files are
// there and activation may follow.
Task<> AssetPackageManager::DownloadPackageUpdateAsync(PlanPtr plan, std::stop_token cancellationToken,
                                                       ProgressCallback onDownloadProgress, int packageIndex,
                                                       int packageTotal) {
  if (!plan) throw ArgumentNullError("plan");
  ThrowIfCancelled(cancellationToken);
  // These references point into the plan, which the coroutine's own parameter keeps alive across
  // the waits.
  const std::string& name = plan->PackageName();
  const std::shared_ptr<Downloader>& downloader = plan->Downloader();
  if (!downloader) throw InvalidOperationError("资源包下载器为空：" + name);
  // With nothing to fetch, the progress callback is not called at all. A caller must not wait for
  // a final report to learn that the package is done.
  if (downloader->TotalCount() == 0) co_return LogDebug("包无需更新 - " + name);
  LogDebug(
      Format("开始下载包更新 - {0}: {1} 个文件, {2} 字节", name, downloader->TotalCount(), downloader->TotalBytes()));

  CompositeDisposable handlers;
  // Both handlers are attached before Start, so that no early report is lost.
  handlers.Add(downloader->Completed().Subscribe(LogIfFailed));
  handlers.Add(downloader->ProgressChanged().Subscribe([=, this](const DownloadProgress& report) {
    const PackageUpdateProgress progress(report.packageName, report.totalBytes, report.downloadedBytes,
                                         report.totalCount, report.downloadedCount, "下载中", packageIndex,
                                         packageTotal);
    if (onDownloadProgress) onDownloadProgress(progress);
    LogDebug(progress.ToString());
  }));
  // If a stop was already requested, this constructor runs the callback at once, before the
  // download has begun. The check below then throws, so that Start is not called on a cancelled
  // downloader.
  const std::stop_callback cancelDownload(cancellationToken, [&] { downloader->Cancel(); });

  ThrowIfCancelled(cancellationToken);
  downloader->Start();
  co_await downloader->Completion();
  // Checked before the result, so that a cancelled download is reported as cancelled and not as
  // failed.
  ThrowIfCancelled(cancellationToken);
  if (!downloader->Succeeded()) throw Error(Format("包更新下载失败 - {}: {}", name, downloader->ErrorText()));
  LogDebug("包更新下载完成 - " + name);
}

Task<> AssetPackageManager::ActivateDownloadedPackageAsync(PlanPtr plan, std::stop_token cancellationToken) {
  if (!plan) throw ArgumentNullError("plan");
  ThrowIfCancelled(cancellationToken);
  // The prepare step sets this to false for the bootstrap package, whose running version therefore
  // stays active.
  if (!plan->ActivateAfterDownload()) co_return;

  const std::string& name = plan->PackageName();
  const std::string& target = plan->TargetVersion();
  const PackagePtr& package = plan->Package();
  // A plan from the short constructor has no package and an empty target. These checks turn that
  // into a clear error before the load.
  if (!package) throw InvalidOperationError("资源包计划缺少 Package 实例：" + name);
  if (IsBlank(target)) throw InvalidOperationError("资源包计划缺少目标版本：" + name);
  // A load of the active version ends at once, loading nothing, and so does not wait here.
  const auto load = package->LoadManifestAsync(target, RemoteOperationTimeout);
  co_await WaitForOperationAsync(load, cancellationToken);
  if (!load->Succeeded()) {
    throw Error(Format("激活目标资源清单失败：{}，版本：{}，错误：{}", name, target, load->ErrorText()));
  }
  // A mismatch throws here, while the start-up code only warns and tries another version. An
  // update has a single target and nothing to fall back on.
  if (package->Version() != target) {
    throw Error(Format("资源清单内部版本不匹配：{}，目标：{}，实际：{}", name, target, package->Version()));
  }
}

// The order here is the order of the update. If the fixed name and the configured one are both "A"
// and the extras are "B" and "A", the result is "A", "B".
std::vector<std::string> AssetPackageManager::GetConfiguredUpdatePackageNames() const {
  std::vector<std::string> names;
  AddPackageName(names, Asset::PackageLaunchSettings::BootstrapAssetPackageName);
  AddPackageName(names, _config->GetBootstrapPackageName());
  for (const std::string& name : _config->GetExtraBootstrapPackageNames()) AddPackageName(names, name);
  return names;
}

// Names are compared in their normalized form, so two spellings of one package give one entry, at
// the place of the first.
void AssetPackageManager::AddPackageName(std::vector<std::string>& list, std::string_view name) {
  const std::string normalized = NormalizePackageName(name);
  if (!normalized.empty() && std::ranges::find(list, normalized) == list.end()) list.push_back(normalized);
}

}  // namespace Assets::AOTScript
