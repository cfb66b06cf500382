// The start-up of the bootstrap package.

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "assets/asset_log_tag.h"
#include "assets/asset_package_manager.h"
#include "core/app_const.h"
#include "core/game_log.h"
#include "platform/async/completion_source.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/base/uri.h"
#include "platform/engine/application.h"
#include "platform/io/web_request.h"
#include "platform/packages/package_files.h"
#include "platform/packages/package_library.h"

namespace Assets::AOTScript {

using namespace Ovra;

namespace {

// The tag in front marks the line as coming from the manager, since these free functions share its
// log with other code.
void Warn(std::string_view message) {
  Logging::GameLog::LogWarning(AssetLogTag, Format("[AssetPackageManager] {}", message));
}

// For a mode that cannot start the client.
std::string NameOfUnsupported(PlayMode mode) {
  // Values other than these two come out as their number, so the error text still names a mode
  // that has no name here.
  if (mode == PlayMode::None) return "None";
  if (mode == PlayMode::Custom) return "Custom";
  return std::to_string(static_cast<int>(mode));
}

// 0 if there is none.
int UsableReadyVersion() { return AppConst::CanUseReadyBootstrapVersion() ? AppConst::ReadyBootstrapVersion() : 0; }

// The result is at least 1. A usable ready version wins even when it is lower than the resource
// version: ready 12 with resource version 15 gives 12. With no ready version, a resource version
// of 0 gives 1.
int ResolveBootstrapStartupRemoteVersion() {
  const int ready = UsableReadyVersion();
  return ready > 0 ? ready : std::max(AppConst::ResVersion(), 1);
}

std::filesystem::path GetDefaultCacheRoot() { return PackageLibrary::CacheRoot(); }

// With the root "C:\game\assets\", the folder "F" and the package "P", the path becomes
// "C:/game/assets/F/P/" plus the version file's name, and then a file URI. An empty folder name
// drops its level instead of leaving a double slash.
std::string BuildBuiltinPackageVersionRequestUrl(std::string_view packageName) {
  constexpr std::array Schemes{"http://", "https://", "file://", "jar:", "content://"};
  constexpr std::string_view Slashes = "/\\";

  std::string root(TrimEnd(Application::Settings().streamingAssetsPath, Slashes));
  std::string file = Format("{}/{}", packageName, PackageFiles::VersionFileName(packageName));
  if (const std::string_view folder = Trim(PackageLibrary::FolderName(), Slashes); !folder.empty()) {
    file = Format("{}/{}", folder, file);
  }
  std::ranges::replace(root, '\\', '/');
  std::ranges::replace(file, '\\', '/');

  // The lower-case copy serves the comparison only. The address keeps the case of the root,
  // because paths on a server or disk can depend on it.
  const std::string lowerCase = ToLower(root);
  const bool isUrl = std::ranges::any_of(Schemes, [&](const char* scheme) { return lowerCase.starts_with(scheme); });
  // The names below the root are escaped, so that a server finds a package whose name holds "#" or "?".
  return isUrl ? Format("{}/{}", root, EscapePath(file)) : ToFileUri(Format("{}/{}", root, file));
}

// The name is taken by value, so that the coroutine's frame owns it. A view could dangle once the
// caller moves on during the wait.
Task<std::string> ReadBuiltinPackageVersionAsync(std::string packageName, std::stop_token cancellationToken) {
  const std::string url = BuildBuiltinPackageVersionRequestUrl(packageName);
  // A root that is a plain path has become a file URI, so the request must accept files as well as
  // web addresses.
  const WebRequest request({.url = url, .allowFile = true});
  co_await WithCancellation(request.Completion(), cancellationToken);
  const WebResponse& response = request.Response();
  if (!response.Succeeded()) {
    throw Error(Format("读取 Bootstrap 随包版本失败。package={}, url={}, error={}", packageName, url, response.error));
  }

  const std::string_view text = PackageFiles::TrimVersionFile(response.Text());
  if (IsBlank(text)) throw Error(Format("Bootstrap 随包版本为空。package={}, url={}", packageName, url));
  // The caller gets a string of its own, because a view into data held by this coroutine would not
  // outlive it.
  co_return std::string(text);
}

}  // namespace

// Runs in a fixed order: initialize the package, then either settle for the local manifest or read
// the built-in version and activate by play mode. The activation steps need that version as their
// last resort. Failures and cancellation reach the caller as exceptions.
Task<> AssetPackageManager::InitializeBootstrapPackageForLaunchAsync(std::stop_token cancellationToken) {
  ThrowIfCancelled(cancellationToken);
  const std::string name = _config->GetBootstrapPackageName();
  if (IsBlank(name)) throw Error("Bootstrap 资源包名称未配置。");

  const PackagePtr package = GetOrCreatePackage(name);
  co_await InitializePackage(package, ResolveBootstrapStartupRemoteVersion(), /*includeBundledFileSystem=*/true,
                             "Bootstrap 本地资源初始化失败：" + name);
  // The initialization is not given the token, so a cancellation during it is noticed here.
  ThrowIfCancelled(cancellationToken);

  // These modes need no choice between versions, and return before the built-in version file is
  // read. A missing version file therefore cannot stop them.
  if (PlaysWithoutRemote()) {
    co_await EnsurePackageManifestAsync(package, /*forceRefresh=*/false);
    co_return ThrowIfCancelled(cancellationToken);
  }

  const std::string builtinVersion = co_await ReadBuiltinPackageVersionAsync(name, cancellationToken);
  const PlayMode mode = _config->PlayMode();
  if (mode == PlayMode::Host) {
    co_await ActivateHostBootstrapAsync(package, builtinVersion, cancellationToken);
  } else if (mode == PlayMode::Web) {
    co_await ActivateWebBootstrapAsync(package, builtinVersion, cancellationToken);
  } else {
    throw NotSupportedError(Format("不支持的 Bootstrap 启动模式：{0}", NameOfUnsupported(mode)));
  }
}

// The version is ignored, and the empty token means that this start cannot be cancelled.
Task<> AssetPackageManager::InitializeBuildinBootstrapPackage(int /*assetVersion*/) {
  return InitializeBootstrapPackageForLaunchAsync({});
}

// Tries the candidates in order and stops at the first that is complete. With ready version 7 and
// built-in version "5" it tries "7", then "5", and throws if neither can be used.
Task<> AssetPackageManager::ActivateHostBootstrapAsync(PackagePtr package, std::string builtinVersion,
                                                       std::stop_token cancellationToken) {
  if (const int ready = UsableReadyVersion(); ready > 0) {
    if (co_await TryActivateCachedBootstrapVersionAsync(package, std::to_string(ready), cancellationToken)) co_return;
  }
  if (co_await TryActivateCachedBootstrapVersionAsync(package, builtinVersion, cancellationToken)) co_return;

  // On a full disk the built-in manifest cannot be copied into the cache. That must not strand a complete client.
  if (!HasCachedPackageManifest(package->Name(), builtinVersion) && HasBuiltinManifest(package->Name())) {
    // Reached only if the try above skipped the built-in version for want of a cached manifest.
    // One that was cached and still failed is not loaded a second time.
    if (co_await TryActivateCompleteBootstrapVersionAsync(package, builtinVersion, cancellationToken)) co_return;
  }
  throw Error(Format("Bootstrap 本地 Manifest 或资源文件不可用。package={}, builtinVersion={}", package->Name(),
                     builtinVersion));
}

// Unlike the host mode, this one does not ask for a cached manifest first. Each attempt sets the
// remote version and then loads, so the built-in version must be a number here, while the host
// mode takes it as text.
Task<> AssetPackageManager::ActivateWebBootstrapAsync(PackagePtr package, std::string builtinVersion,
                                                      std::stop_token cancellationToken) {
  Warn(
      "In web play mode the Bootstrap manifest is loaded through the web network file system. "
      "The built-in/ready manifest path still requires platform-specific validation before it can guarantee an offline "
      "pre-UI startup.");
  if (const int ready = UsableReadyVersion(); ready > 0) {
    if (co_await TryActivateWebBootstrapVersionAsync(package, ready, cancellationToken)) co_return;
  }

  const std::optional<int> builtin = ParseDigits<int>(builtinVersion);
  if (!builtin) {
    throw Error(Format("WebPlayMode 的 Bootstrap 随包版本必须是数值版本。package={}, version={}", package->Name(),
                       builtinVersion));
  }
  if (co_await TryActivateWebBootstrapVersionAsync(package, *builtin, cancellationToken)) co_return;
  throw Error(Format("WebPlayMode Bootstrap Manifest 加载失败。package={}, builtinVersion={}", package->Name(),
                     builtinVersion));
}

// False is no error here, but tells the caller to go on to its next candidate. Without a cached
// manifest nothing is loaded, and the package keeps the version it had.
Task<bool> AssetPackageManager::TryActivateCachedBootstrapVersionAsync(PackagePtr package, std::string packageVersion,
                                                                       std::stop_token cancellationToken) {
  ThrowIfCancelled(cancellationToken);
  if (HasCachedPackageManifest(package->Name(), packageVersion)) {
    co_return co_await TryActivateCompleteBootstrapVersionAsync(package, packageVersion, cancellationToken);
  }
  if (IsDebugLoggingEnabled()) {
    Warn(Format("Skip uncached Bootstrap manifest. package={}, version={}", package->Name(), packageVersion));
  }
  co_return false;
}

Task<bool> AssetPackageManager::TryActivateWebBootstrapVersionAsync(PackagePtr package, int resourceVersion,
                                                                    std::stop_token cancellationToken) {
  // Set before the load, and not put back if the load fails. The next attempt sets its own
  // version, so a failed ready version does not carry over to the built-in one.
  SetRemotePackageVersion(package->Name(), resourceVersion);
  co_return co_await TryActivateCompleteBootstrapVersionAsync(package, std::to_string(resourceVersion),
                                                              cancellationToken);
}

// A version passes only if its manifest loads, carries the expected version and has no file
// missing. Failing one of these gives false, which lets the caller try another version. The load
// is not undone then, so after false the package may hold the manifest of a rejected version.
Task<bool> AssetPackageManager::TryActivateCompleteBootstrapVersionAsync(PackagePtr package, std::string packageVersion,
                                                                         std::stop_token cancellationToken) {
  if (IsBlank(packageVersion)) co_return false;

  const auto load = package->LoadManifestAsync(packageVersion, RemoteOperationTimeout);
  co_await WaitForOperationAsync(load, cancellationToken);
  if (!load->Succeeded()) {
    Warn(Format("Bootstrap manifest unavailable. package={}, version={}, error={}", package->Name(), packageVersion,
                load->ErrorText()));
    co_return false;
  }
  // A successful load only shows that some manifest was read. The version stated inside it must
  // also equal the one asked for.
  if (package->Version() != packageVersion) {
    Warn(Format("Bootstrap manifest version mismatch. package={}, expected={}, actual={}", package->Name(),
                packageVersion, package->Version()));
    co_return false;
  }
  // By their bytes: the network may be out of reach, and a file that changed on the disk could not be read.
  const auto check = package->CheckFilesAsync();
  co_await WaitForOperationAsync(check, cancellationToken);
  // This downloader is never started and serves only to count what the check found missing. One
  // missing file is enough to reject the version, since nothing is fetched at this stage.
  if (const int missing = check->CreateDownloader(CreateResourceDownloaderOptions())->TotalCount(); missing > 0) {
    Warn(Format("Bootstrap version is incomplete and will not be used. package={0}, version={1}, missing={2}",
                package->Name(), packageVersion, missing));
    co_return false;
  }
  co_return true;
}

// Both the hash file and the manifest file must be there, so a lone one counts as not cached. This
// looks only at whether they exist. Their content is first tested by the load.
bool AssetPackageManager::HasCachedPackageManifest(std::string_view packageName, std::string_view packageVersion) {
  if (IsBlank(packageName) || IsBlank(packageVersion)) return false;
  const std::filesystem::path folder = GetDefaultCacheRoot() / packageName / SandboxManifestFolderName;
  return FileExists(folder / PackageFiles::HashFileName(packageName, packageVersion)) &&
         FileExists(folder / PackageFiles::ManifestFileName(packageName, packageVersion));
}

}  // namespace Assets::AOTScript
