#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/base/mutex.h"

namespace Assets::AOTScript {

class AssetPackageConfig;

// The client's process-wide settings. Main thread only, but for `publicKey` and `socketFlag`.
class AppConst {
 public:
  static constexpr int UdpPort = 9901;
  static constexpr int TestFlightPlatform = 6;

  // From the build configuration.
  static std::string AppVersion;
  static Ovra::Synchronized<std::string>& publicKey;
  static std::atomic<int> socketFlag;
  static bool ShowLog;

  // From the hot-update code.
  static std::string oaid;
  static std::string androidid;
  static bool IsTestPackage;
  static int AppChannel;
  static bool ChannelIsUse;

  AppConst() = delete;

  static void Init(const AssetPackageConfig& config);

  // The engine's persistent data folder, as it was at the first call.
  static const std::string& persistentDataPath();

  // The platform as servers know it.
  static int curPlatform();

  // Stored in the `GlobalConfiguration` record. A value that cannot be saved is logged, and serves the rest of the
  // run all the same, unless it is text that is not UTF-8, which the record cannot hold.
  static int ResVersion();
  static void SetResVersion(int version);
  static std::string UserID();
  static void SetUserID(std::string userId);
  static int ReadyBootstrapVersion();

  // Whether there is a ready version, and this very app version committed it.
  static bool CanUseReadyBootstrapVersion();

  // Records a downloaded version, so that the next start boots from it. Throws ArgumentOutOfRangeError unless it is
  // positive, and Error, caused by the store's failure, if it cannot be saved; the record then stays as it was.
  static void CommitResourceVersion(int resourceVersion);

  static const std::string& WebBase();
  static const std::string& OrderBase();

  // Overrides both base URLs for the rest of the process. An invalid login URL is refused with a warning; an invalid
  // order URL stands for the login URL.
  static void SetNetworkEndpoints(std::string_view loginBaseUrl, std::string_view orderBaseUrl);

  // The name of the local data folder, such as "player-10.0.0.5_8080".
  static std::string LocalDataEnvironmentKey();
  static bool IsIntranetEnvironment();
  static bool IsOuterNetworkEnvironment() { return !IsIntranetEnvironment(); }

  // These throw InvalidOperationError if no base URL is configured.
  static std::string BuildVersionCheckUrl() { return BuildWebUrl("login/version"); }
  static std::string BuildWebUrl(std::string_view relativePath);
  static std::string BuildOrderUrl(std::string_view relativePath);
};

}  // namespace Assets::AOTScript
