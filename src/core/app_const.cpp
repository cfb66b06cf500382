#include "core/app_const.h"

#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/asset_package_config.h"
#include "core/game_log.h"
#include "core/global_configuration.h"
#include "core/local_data_manager.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/ip_address.h"
#include "platform/base/json.h"
#include "platform/base/text.h"
#include "platform/base/uri.h"
#include "platform/engine/application.h"
#include "platform/engine/resources.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using Logging::GameLog;

constexpr std::string_view Tag = "AppConst";

std::string webBase;
std::string orderBase;

std::shared_ptr<GlobalConfiguration> LoadRecord() {
  return LocalDataManager::Instance().Load<GlobalConfiguration>(GlobalConfiguration::Key);
}

// Whether the settings file can hold a value: all but text that is not UTF-8.
bool FileCanHold(int) { return true; }
bool FileCanHold(std::string_view text) { return IsValidUtf8(text); }

// Sets a field of the record that every reader shares, and saves the record. The value serves the rest of the run also
// when the disk fails, since the run goes on with what was set: a user id goes out in every request. Only a value that
// the file cannot hold is taken back, as it would stop every later save of the record; and only while the field still
// holds it, since a handler of the failure's log line may have set another. Gives the failure, which the store has
// logged, or null.
template <class T>
std::exception_ptr SetField(T GlobalConfiguration::* field, T value) {
  const auto record = LoadRecord();
  T previous = std::exchange((*record).*field, value);
  const std::exception_ptr failure = LocalDataManager::Instance().SaveGivingFailure(GlobalConfiguration::Key, record);
  if (failure && !FileCanHold(value) && (*record).*field == value) (*record).*field = std::move(previous);
  return failure;
}

// Saves a copy of the record that every reader shares, with `edit` made to it, and makes the edit to the shared record
// only once the copy is saved: for an edit that must not seem done unless the next start finds it. The shared record
// stays the object that its readers hold. Gives the failure, which the store has logged, or null.
std::exception_ptr EditRecordOnceSaved(const auto& edit) {
  const auto record = LoadRecord();
  const auto edited = std::make_shared<GlobalConfiguration>(*record);
  edit(*edited);
  // Not into the cache, whose object the readers hold.
  if (auto failure = LocalDataManager::Instance().SaveGivingFailure(GlobalConfiguration::Key, edited, false)) {
    return failure;
  }
  edit(*record);
  return nullptr;
}

void TakeEndpoints(const AssetPackageConfig& config) {
  webBase = config.GetLoginHttpBaseUrl();
  orderBase = config.GetOrderHttpBaseUrl();
}

// The endpoints may be asked for before `Init`.
void EnsureWebBaseConfigured() {
  if (!IsBlank(webBase)) return;
  constexpr auto Name = Asset::PackageLaunchSettings::ConfigResourcePath;
  if (const auto config = Resources::Load<AssetPackageConfig>(Name)) TakeEndpoints(*config);
}

std::optional<Uri> ParseEndpoint(std::string_view url) {
  return Uri::Parse(Format("{}{}", url.find("://") == std::string_view::npos ? "http://" : "", url));
}

std::string NormalizeEndpointUrl(std::string_view value) {
  const std::string_view url = TrimEnd(Trim(value), "/");
  return std::string(ParseEndpoint(url) ? url : "");
}

std::optional<Uri> TryParseLoginEndpoint() {
  EnsureWebBaseConfigured();
  std::optional<Uri> endpoint = ParseEndpoint(Trim(webBase));
  return endpoint && !endpoint->host.empty() ? endpoint : std::nullopt;
}

std::string SanitizeDirectoryName(std::string_view name) {
  std::u16string units = ToUtf16(name);
  for (char16_t& unit : units) {
    if (!IsLetterOrDigit(unit) && unit != '-' && unit != '.') unit = '_';
  }
  return ToUtf8(units);
}

std::string ResolveLoginServerKey() {
  const std::optional<Uri> endpoint = TryParseLoginEndpoint();
  if (!endpoint) return "unconfigured";
  return SanitizeDirectoryName(
      ToLower(endpoint->port == 0 ? endpoint->host : Format("{0}_{1}", endpoint->host, endpoint->port)));
}

bool IsIntranetHost(std::string_view host) {
  const std::optional<IpAddress> address = IpAddress::Parse(host);
  if (!address) return host.find('.') == std::string_view::npos;  // "localhost" is one of these single labels.
  if (address->IsLoopback() || address->IsV6LinkLocal()) return true;
  const int first = address->bytes[0];
  const int second = address->bytes[1];
  return address->IsV4() && (first == 10 || (first == 192 && second == 168) || (first == 172 && second >> 4 == 1));
}

std::string JoinUrl(const std::string& base, std::string_view relativePath, const char* whenBlank) {
  if (IsBlank(base)) throw InvalidOperationError(whenBlank);
  const std::string_view path = TrimStart(relativePath, "/");
  return path.empty() ? base : Format("{}/{}", TrimEnd(base, "/"), path);
}

}  // namespace

std::string AppConst::AppVersion;
// Never destroyed: a network thread may outlast `main`.
Synchronized<std::string>& AppConst::publicKey = MakeImmortal<Synchronized<std::string>>();
std::atomic<int> AppConst::socketFlag = BuildSettings::FrameFlag;
bool AppConst::ShowLog = false;
std::string AppConst::oaid;
std::string AppConst::androidid;
bool AppConst::IsTestPackage = false;
int AppConst::AppChannel = 2;
bool AppConst::ChannelIsUse = false;

void AppConst::Init(const AssetPackageConfig& config) {
  publicKey.Set(config.PublicKey());
  socketFlag = config.SocketFlag();
  ShowLog = config.ShowLog();
  AppVersion = config.MainVersion();
  TakeEndpoints(config);
}

const std::string& AppConst::persistentDataPath() {
  // Never destroyed: a thread may still name a file in it while the process exits.
  static const std::string& path = MakeImmortal<std::string>(Application::Settings().persistentDataPath);
  return path;
}

int AppConst::curPlatform() {
  switch (Application::Settings().platform) {
    case Platform::Android:
      return 2;
    case Platform::WindowsEditor:
      return 3;
    case Platform::WindowsPlayer:
      return 4;
    case Platform::MacEditor:
      return 5;
    default:
      return 1;
  }
}

int AppConst::ResVersion() { return LoadRecord()->ResourcesVersion; }

void AppConst::SetResVersion(int version) { SetField(&GlobalConfiguration::ResourcesVersion, version); }

std::string AppConst::UserID() { return LoadRecord()->UserID; }

void AppConst::SetUserID(std::string userId) { SetField(&GlobalConfiguration::UserID, std::move(userId)); }

int AppConst::ReadyBootstrapVersion() { return LoadRecord()->ReadyBootstrapVersion; }

bool AppConst::CanUseReadyBootstrapVersion() {
  const auto record = LoadRecord();
  return record->ReadyBootstrapVersion > 0 && record->ReadyBootstrapAppVersion == AppVersion;
}

void AppConst::CommitResourceVersion(int resourceVersion) {
  if (resourceVersion <= 0) throw ArgumentOutOfRangeError("资源版本必须大于 0。", "resourceVersion", resourceVersion);
  const std::exception_ptr failure = EditRecordOnceSaved([&](GlobalConfiguration& record) {
    record.ResourcesVersion = resourceVersion;
    record.ReadyBootstrapVersion = resourceVersion;
    record.ReadyBootstrapAppVersion = AppVersion;
  });
  // Else the caller would believe that the next start boots this version, and not try again; and a retry must find it
  // uncommitted, so that it commits again.
  if (failure) {
    throw Error(Format("Resource version {} is not committed: {}", resourceVersion, MessageOf(failure)), failure);
  }
}

const std::string& AppConst::WebBase() { return webBase; }

const std::string& AppConst::OrderBase() { return orderBase; }

void AppConst::SetNetworkEndpoints(std::string_view loginBaseUrl, std::string_view orderBaseUrl) {
  const std::string login = NormalizeEndpointUrl(loginBaseUrl);
  const std::string order = NormalizeEndpointUrl(orderBaseUrl);
  if (login.empty()) {
    return GameLog::LogWarning(Tag, Format("[AppConst] 登录地址无效（{}），忽略本次覆盖。", loginBaseUrl));
  }
  webBase = login;
  orderBase = order.empty() ? login : order;
  GameLog::Log(Tag, Format("[AppConst] 网络端点已覆盖：login={}, order={}", webBase, orderBase));
}

std::string AppConst::LocalDataEnvironmentKey() {
  return Format("{}-{}", Application::Settings().isEditor ? "editor" : "player", ResolveLoginServerKey());
}

bool AppConst::IsIntranetEnvironment() {
  const std::optional<Uri> endpoint = TryParseLoginEndpoint();
  return endpoint && IsIntranetHost(endpoint->host);
}

std::string AppConst::BuildWebUrl(std::string_view relativePath) {
  EnsureWebBaseConfigured();
  return JoinUrl(webBase, relativePath,
                 "登录 HTTP 根地址未配置，请检查 CustomAssetPackageConfig.networkEndpoints.loginHttpBaseUrl。");
}

std::string AppConst::BuildOrderUrl(std::string_view relativePath) {
  EnsureWebBaseConfigured();
  return JoinUrl(IsBlank(orderBase) ? webBase : orderBase, relativePath,
                 "订单 HTTP 根地址未配置，请检查 CustomAssetPackageConfig.networkEndpoints.orderHttpBaseUrl 或 "
                 "loginHttpBaseUrl。");
}

}  // namespace Assets::AOTScript
