// Creation, and the initialisation of a package in each play mode.

#include "assets/asset_package_manager.h"

#include <filesystem>
#include <utility>

#include "assets/asset_bundle_decryption_configurator.h"
#include "assets/asset_log_tag.h"
#include "assets/game_remote_services.h"
#include "core/game_log.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/engine/application.h"
#include "platform/engine/resources.h"
#include "platform/engine/waits.h"
#include "platform/packages/package_files.h"
#include "platform/packages/package_library.h"

namespace Assets::AOTScript {

using namespace Ovra;
using Logging::GameLog;

namespace {

FileSystemParameters LocalFileSystem(FileSystemParameters parameters = {}) {
  AssetBundleDecryptionConfigurator::ConfigureLocal(&parameters);
  return parameters;
}

FileSystemParameters WebFileSystem(FileSystemParameters parameters = {}) {
  AssetBundleDecryptionConfigurator::ConfigureWeb(&parameters);
  return parameters;
}

// Both parameters are taken by value because the coroutine frame must own them while the operation
// runs. A failed operation is logged and gives false, which `InitializePackage` turns into an
// exception.
Task<bool> InitializeAndReport(std::shared_ptr<Package> package, PlayModeOptions options) {
  const auto operation = package->InitializeAsync(std::move(options));
  co_await operation->Completion();
  if (operation->Succeeded()) {
    GameLog::Log(AssetLogTag, "资源包初始化成功！");
  } else {
    GameLog::LogError(AssetLogTag, "资源包初始化失败：" + operation->ErrorText());
  }
  co_return operation->Succeeded();
}

}  // namespace

AssetPackageManager* AssetPackageManager::_instance = nullptr;

AssetPackageManager::AssetPackageManager()
    : _config(Resources::Load<AssetPackageConfig>(Asset::PackageLaunchSettings::ConfigResourcePath)) {}

// Creates the object on the first call, without a lock. The constructor loads the configuration,
// so resources must be loadable by then.
AssetPackageManager& AssetPackageManager::Instance() {
  if (!_instance) _instance = new AssetPackageManager;
  return *_instance;
}

void AssetPackageManager::Init() {
  if (!PackageLibrary::IsStarted()) PackageLibrary::Start();
}

Task<> AssetPackageManager::InitializePackage(PackagePtr package, int assetVersion, bool includeBundledFileSystem,
                                              std::string failure) {
  // Either test is enough to skip the work: the package reports success itself, or an earlier call
  // recorded its name. A failed attempt leaves by exception before the insert, so a later call
  // tries again.
  if (package->InitializationStatus() != OperationStatus::Succeeded &&
      !_initializedPackageNames.contains(package->Name())) {
    try {
      // This error passes the handler below, which catches just NotSupportedError and keeps it as
      // the cause.
      if (!co_await InitializePackageCore(package, assetVersion, includeBundledFileSystem)) throw Error(failure);
    } catch (const NotSupportedError&) {
      throw Error(failure, std::current_exception());
    }
  }
  _initializedPackageNames.insert(package->Name());
}

// The version and the bundled flag matter in host and web mode alone; the other two modes ignore
// them.
Task<bool> AssetPackageManager::InitializePackageCore(PackagePtr package, int assetVersion,
                                                      bool includeBundledFileSystem) {
  switch (_config->PlayMode()) {
    case PlayMode::EditorSimulate:
      co_return co_await EditorInitPackage(package);
    case PlayMode::Offline:
      co_return co_await OfflineInitPackage(package);
    case PlayMode::Host:
      co_return co_await OnlineInitPackage(package, assetVersion, includeBundledFileSystem);
    case PlayMode::Web:
      co_return co_await WebInitPackage(package, assetVersion, includeBundledFileSystem);
    default:
      throw NotSupportedError(Format(
          "resourceEndpoints.playMode is {}, but must be 1 (editor simulation), 2 (offline), 3 (host) or 4 (web).",
          static_cast<int>(_config->PlayMode())));
  }
}

Task<bool> AssetPackageManager::EditorInitPackage(PackagePtr package) {
  const EditorSimulateOptions options{.editor = {.root = PackageLibrary::SimulatedBuildFolder(package->Name())}};
  return InitializeAndReport(std::move(package), options);
}

Task<bool> AssetPackageManager::OfflineInitPackage(PackagePtr package) {
  return InitializeAndReport(std::move(package), OfflineOptions{.builtIn = LocalFileSystem()});
}

// Not a coroutine: the remote services are registered during the call, before the initialisation
// starts, and the options move into the frame of `InitializeAndReport`. Without the bundled flag,
// `builtIn` keeps its default.
Task<bool> AssetPackageManager::OnlineInitPackage(PackagePtr package, int assetVersion, bool includeBundledFileSystem) {
  HostOptions options{.cache = LocalFileSystem(RegisterRemoteServices(package->Name(), assetVersion))};
  if (includeBundledFileSystem) options.builtIn = LocalFileSystem({.copyManifestToCache = true});
  return InitializeAndReport(std::move(package), std::move(options));
}

Task<bool> AssetPackageManager::WebInitPackage(PackagePtr package, int assetVersion, bool includeBundledFileSystem) {
  WebOptions options{.network = WebFileSystem(RegisterRemoteServices(package->Name(), assetVersion))};
  if (includeBundledFileSystem) options.server = WebFileSystem();
  return InitializeAndReport(std::move(package), std::move(options));
}

FileSystemParameters AssetPackageManager::RegisterRemoteServices(const std::string& packageName, int assetVersion) {
  // A server that is not set leaves its platform root the platform folder alone, which names no host.
  const ResourceEndpointConfig& endpoints = _config->resourceEndpoints;
  const auto rootOf = [](const std::string& server, std::string root) { return IsBlank(server) ? "" : root; };
  // Replaces an earlier entry of the same name. The file system receives the same object that the
  // map holds, which is how `SetRemotePackageVersion` reaches it later.
  _remoteServices[packageName] = std::make_shared<GameRemoteServices>(
      rootOf(endpoints.MainHostServer(endpoints.playMode), _config->GetPlatformMainHostServer()),
      rootOf(endpoints.FallbackHostServer(endpoints.playMode), _config->GetPlatformFallBackHostServer()), packageName,
      ResolveRemoteBaseVersion(assetVersion), assetVersion);
  // A resource version that stands in for the base changes from start to start, and must not disown the cache.
  return {.remoteService = _remoteServices[packageName], .baseVersion = ResolveRemoteBaseVersion(/*fallback=*/0)};
}

// The first positive value wins: the base that was set, the configured main version, then
// `fallback`. With no base set, a main version of "12" gives 12, while one that does not parse
// counts as 0. In that case `RegisterRemoteServices`, called for resource version 37, gets 37 for
// the remote services but 0 for the file system's `baseVersion`.
int AssetPackageManager::ResolveRemoteBaseVersion(int fallback) const {
  if (_remoteBaseVersion > 0) return _remoteBaseVersion;
  const int mainVersion = ParseDigits<int>(_config->MainVersion()).value_or(0);
  return mainVersion > 0 ? mainVersion : fallback;
}

// `RegisterRemoteServices` must have run for this name, which happens in host and web mode; in the
// other modes even a positive version ends in InvalidOperationError. The name is not trimmed here.
void AssetPackageManager::SetRemotePackageVersion(const std::string& packageName, int assetVersion) {
  if (assetVersion <= 0) throw ArgumentOutOfRangeError("资源版本必须大于 0。", "assetVersion", assetVersion);
  const auto services = _remoteServices.find(packageName);
  if (services == _remoteServices.end()) throw InvalidOperationError("资源包远端服务尚未初始化：" + packageName);
  services->second->SetResourceVersion(assetVersion);
}

// A bootstrap package gets true without a look at the disk. Others need host mode and a version
// file shipped with the application, so in web mode they get false.
bool AssetPackageManager::ShouldUseBundledFileSystem(std::string_view packageName, bool isBootstrapPackage) const {
  return isBootstrapPackage || (_config->PlayMode() == PlayMode::Host && HasBuiltinManifest(packageName));
}

bool AssetPackageManager::HasBuiltinManifest(std::string_view packageName) {
  if (IsBlank(packageName)) return false;
  const std::filesystem::path streamingAssets = Application::Settings().streamingAssetsPath;
  // Looks for the version file alone; the manifest and the bundles are not checked.
  return FileExists(streamingAssets / PackageLibrary::DefaultFolderName / packageName /
                    PackageFiles::VersionFileName(packageName));
}

Task<> AssetPackageManager::EnsurePackageManifestAsync(PackagePtr package, bool forceRefresh) {
  // A valid package is left as it is unless a refresh is forced in a mode with a remote. One that
  // is not valid goes through both requests in every mode, offline and editor simulation included.
  if (package->IsValid() && (!forceRefresh || PlaysWithoutRemote())) co_return;

  const auto request = package->RequestVersionAsync(/*appendTimeTicks=*/true, RemoteOperationTimeout);
  co_await request->Completion();
  if (!request->Succeeded()) {
    throw Error(Format("请求资源清单版本失败：{}，错误：{}", package->Name(), request->ErrorText()));
  }

  const auto load = package->LoadManifestAsync(request->Version(), RemoteOperationTimeout);
  co_await load->Completion();
  if (!load->Succeeded()) throw Error(Format("更新资源清单失败：{}，错误：{}", package->Name(), load->ErrorText()));
}

// Not a coroutine, so null throws at the call and not at the await. A normal end means that the
// operation is done, not that it succeeded, which the caller must check.
Task<> AssetPackageManager::WaitForOperationAsync(std::shared_ptr<Operation> operation,
                                                  std::stop_token cancellationToken) {
  if (!operation) throw ArgumentNullError("operation");
  if (!cancellationToken.stop_possible()) return operation->Completion();
  // Cancelling ends this wait and not the operation. The predicate holds a shared pointer, which
  // keeps the operation alive while it is polled.
  return WaitUntil([operation] { return operation->IsDone(); }, std::move(cancellationToken));
}

AssetPackageManager::PackagePtr AssetPackageManager::GetOrCreatePackage(const std::string& packageName) {
  const PackagePtr package = PackageLibrary::FindPackage(packageName);
  return package ? package : PackageLibrary::CreatePackage(packageName);
}

// A blank name comes out as an empty string, not as an error.
std::string AssetPackageManager::NormalizePackageName(std::string_view packageName) {
  return std::string(Trim(packageName));
}

DownloaderOptions AssetPackageManager::CreateResourceDownloaderOptions() const {
  return {.maxConcurrency = _config->ResourceDownloadMaxConcurrency(),
          .retryCount = _config->ResourceDownloadRetryCount()};
}

bool AssetPackageManager::PlaysWithoutRemote() const {
  return _config->PlayMode() == PlayMode::EditorSimulate || _config->PlayMode() == PlayMode::Offline;
}

bool AssetPackageManager::IsDebugLoggingEnabled() const {
  return _config->EnableLog() && Application::Settings().isDevelopmentBuild;
}

// The caller has built `message` before this test, so costly text is worth a check of
// `IsDebugLoggingEnabled` first.
void AssetPackageManager::LogDebug(std::string_view message) const {
  if (IsDebugLoggingEnabled()) GameLog::Log(AssetLogTag, message);
}

}  // namespace Assets::AOTScript
