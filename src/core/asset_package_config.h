#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/build_settings.h"
#include "core/package_launch_settings.h"
#include "platform/engine/asset_store.h"
#include "platform/packages/play_mode.h"

namespace Assets::AOTScript {

// 资源端点配置
// Where packages come from. A file is at <server>/Android/base-<mainVersion>/hot/h-<version>/<package>/<file>, which is
// more than the labels below say. Without a positive mainVersion, a resource version stands in for it.
struct ResourceEndpointConfig final {
  // 编辑器模式：EditorSimulate，离线模式：Offline，联机模式：Host，WebGL模式：Web
  // As a number: 1 editor simulation, 2 offline, 3 host, 4 web.
  Ovra::PlayMode playMode = Ovra::PlayMode::EditorSimulate;

  // 引导包名称（包含 Bootstrap 热更逻辑和随包保底资源）
  // The package that ships inside the client and holds the first hot-update code.
  std::string bootstrapPackageName{Asset::PackageLaunchSettings::BootstrapPackageName};

  // 资源包名称列表（更新顺序强依赖配置顺序）
  // The further packages of an update, in the order in which they are updated.
  std::vector<std::string> extraBootstrapPackageNames;

  // 联机模式资源主服务器基础根地址，会继续拼接 /平台/包名/resver/文件名。
  // The server in host mode, such as "https://cdn.example.com". If empty, only the fallback server is asked.
  std::string defaultHostServer;

  // 联机模式资源备用服务器基础根地址，会继续拼接 /平台/包名/resver/文件名。
  // Asked when the main server fails to give a file, and then first for the rest of that download. If empty, only the
  // main server is asked.
  std::string fallbackHostServer;

  // WebGL 模式资源主服务器基础根地址，会继续拼接 /平台/包名/resver/文件名。
  // The server in web mode. If empty, only the fallback server is asked.
  std::string webServerUrl;

  // WebGL 模式资源备用服务器基础根地址，会继续拼接 /平台/包名/resver/文件名。
  // Asked when the main server fails to give a file. If empty, only the main server is asked.
  std::string webFallbackServerUrl;

  // The server for that mode, as configured.
  const std::string& MainHostServer(Ovra::PlayMode mode) const;
  const std::string& FallbackHostServer(Ovra::PlayMode mode) const;

  // The root for that mode, with the platform folder, which is all that a blank server leaves.
  std::string GetPlatformMainHostServer(Ovra::PlayMode mode) const;
  std::string GetPlatformFallbackHostServer(Ovra::PlayMode mode) const;

  // Joins with one "/" at each seam, and skips blank segments.
  static std::string CombineUrl(std::string_view baseUrl, std::initializer_list<std::string_view> segments);

  void Fields(auto&& field) {
    field("playMode", playMode);
    field("bootstrapPackageName", bootstrapPackageName);
    field("extraBootstrapPackageNames", extraBootstrapPackageNames);
    field("defaultHostServer", defaultHostServer);
    field("fallbackHostServer", fallbackHostServer);
    field("webServerUrl", webServerUrl);
    field("webFallbackServerUrl", webFallbackServerUrl);
  }

 private:
  static constexpr std::string_view GetDefaultPlatformName() { return "Android"; }
};

// 网络端点配置
struct NetworkEndpointConfig final {
  // 登录 HTTP 接口根地址，例如 https://login.example.com。
  // The login service. The version check posts to <this>/login/version, and local data is kept apart for each one.
  std::string loginHttpBaseUrl;

  // 订单服务 HTTP 接口根地址（可选）。留空则回退到 登录地址。
  // The order service, for the game's own requests. If empty, the login service.
  std::string orderHttpBaseUrl;

  // Without trailing slashes.
  std::string GetLoginHttpBaseUrl() const;
  std::string GetOrderHttpBaseUrl() const;

  void Fields(auto&& field) {
    field("loginHttpBaseUrl", loginHttpBaseUrl);
    field("orderHttpBaseUrl", orderHttpBaseUrl);
  }
};

// 运行参数配置
struct RuntimeBuildConfig final {
  std::string mainVersion;  // The base version: a positive whole number, such as "1".
  bool enableLog = true;
  bool simulateLoadDelay = false;
  float simulateDelayTime = 1.0F;  // Seconds, meant to be from 0.1 to 5.
  int resourceDownloadMaxConcurrency = 4;
  int resourceDownloadRetryCount = 2;
  std::string publicKey;
  int socketFlag = BuildSettings::FrameFlag;
  bool showLog = false;
  bool curPlatform = false;

  void Fields(auto&& field) {
    field("mainVersion", mainVersion);
    field("enableLog", enableLog);
    field("simulateLoadDelay", simulateLoadDelay);
    field("simulateDelayTime", simulateDelayTime);
    field("resourceDownloadMaxConcurrency", resourceDownloadMaxConcurrency);
    field("resourceDownloadRetryCount", resourceDownloadRetryCount);
    field("publicKey", publicKey);
    field("socketFlag", socketFlag);
    field("showLog", showLog);
    field("curPlatform", curPlatform);
  }
};

// The build configuration ("Ovra/Client Runtime Config"): all that differs between builds and environments. A client
// carries it as the JSON resource "CustomAssetPackageConfig". What the file leaves out has its default. Main thread
// only.
class AssetPackageConfig final : public Ovra::Object {
 public:
  ResourceEndpointConfig resourceEndpoints;
  NetworkEndpointConfig networkEndpoints;
  RuntimeBuildConfig runtimeSettings;

  static Ovra::Ref<AssetPackageConfig> Decode(const Ovra::AssetFile& file);

  Ovra::PlayMode PlayMode() const { return resourceEndpoints.playMode; }
  bool EnableLog() const { return runtimeSettings.enableLog; }
  int ResourceDownloadMaxConcurrency() const;  // From 1 to 16.
  int ResourceDownloadRetryCount() const;      // From 0 to 5.
  const std::string& MainVersion() const { return runtimeSettings.mainVersion; }
  const std::string& PublicKey() const { return runtimeSettings.publicKey; }
  int SocketFlag() const { return runtimeSettings.socketFlag; }
  bool ShowLog() const { return runtimeSettings.showLog; }

  const std::string& GetBootstrapPackageName() const { return resourceEndpoints.bootstrapPackageName; }
  const std::vector<std::string>& GetExtraBootstrapPackageNames() const {
    return resourceEndpoints.extraBootstrapPackageNames;
  }
  std::string GetPlatformMainHostServer() const { return resourceEndpoints.GetPlatformMainHostServer(PlayMode()); }
  std::string GetPlatformFallBackHostServer() const {
    return resourceEndpoints.GetPlatformFallbackHostServer(PlayMode());
  }
  std::string GetLoginHttpBaseUrl() const { return networkEndpoints.GetLoginHttpBaseUrl(); }
  std::string GetOrderHttpBaseUrl() const { return networkEndpoints.GetOrderHttpBaseUrl(); }

  void Fields(auto&& field) {
    field("resourceEndpoints", resourceEndpoints);
    field("networkEndpoints", networkEndpoints);
    field("runtimeSettings", runtimeSettings);
  }
};

}  // namespace Assets::AOTScript
