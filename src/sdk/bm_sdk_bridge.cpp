// The operations: their ready checks, and what becomes of their failures.

#include "sdk/bm_sdk_bridge.h"

#include "core/game_log.h"
#include "platform/base/format.h"
#include "sdk/bm_sdk_callback_dispatcher.h"
#include "sdk/bm_sdk_log.h"
#include "sdk/bm_sdk_pay_call.h"

namespace Assets::AOTScript::SDK::Brenmoor {
namespace {

using namespace Ovra;
using Logging::GameLog;

constexpr int BridgeFailureCode = -1;

// For a catch block: logs the error after `heading`, and gives it as a result.
BmSdkResult LogCaught(std::string_view heading) {
  const std::exception_ptr error = std::current_exception();
  GameLog::LogError(BmSdkLogTag, Format("{}{}", heading, FullTextOf(error)));
  return BmSdkResult::Failure(BridgeFailureCode, MessageOf(error));
}

}  // namespace

void BmSdkBridge::Initialize(const BmSdkConfig& config) {
  // An answer that arrives after `Reset` marks the bridge initialised, but leaves it without an SDK to call.
  if (IsInitialized() && HasSdk()) return RaiseInitialized(BmSdkResult::Success("SDK 已初始化。"));

  MarkInitialized(false);
  BmSdkCallbackDispatcher::EnsureInstalled();
  try {
    InitializeCore(config);
  } catch (...) {
    RaiseInitialized(LogCaught("[BmSdk] 初始化异常："));
  }
}

void BmSdkBridge::Login() {
  if (!EnsureReady("Login")) return;
  try {
    LoginCore();
  } catch (...) {
    RaiseLoginFailed(LogCaught("[BmSdk] 登录异常："));
  }
}

void BmSdkBridge::Logout() {
  if (!EnsureReady("Logout")) return;
  try {
    LogoutCore();
  } catch (...) {
    LogCaught("[BmSdk] 登出异常：");
  }
}

void BmSdkBridge::Pay(const std::optional<BmSdkPayOrder>& order) {
  if (!order) throw ArgumentNullError("order");
  if (!EnsureReady("Pay")) return;

  const BmSdkPayCall call(order->CpOrderNumber);
  try {
    PayCore(*order);
  } catch (...) {
    const BmSdkResult failure = LogCaught("[BmSdk] 支付异常：");
    RaisePayFinishedFromSdk(failure.Code(), failure.Message(), "");
  }
}

void BmSdkBridge::ReportRole(const std::optional<BmSdkRoleReport>& report) {
  if (!report) throw ArgumentNullError("report");
  if (!EnsureReady("ReportRole")) return;
  try {
    ReportRoleCore(*report);
    RaiseUploadFinished(BmSdkResult::Success(""));
  } catch (...) {
    RaiseUploadFinished(LogCaught("[BmSdk] 角色上报异常："));
  }
}

void BmSdkBridge::OpenUserCenter() {
  if (EnsureReady("OpenUserCenter")) OpenUserCenterCore();
}

void BmSdkBridge::ShowAgeTips() {
  if (EnsureReady("ShowAgeTips")) ShowAgeTipsCore();
}

void BmSdkBridge::HideAgeTips() {
  if (EnsureReady("HideAgeTips")) HideAgeTipsCore();
}

void BmSdkBridge::RequestExitGame() {
  if (EnsureReady("RequestExitGame")) RequestExitGameCore();
}

void BmSdkBridge::ConfirmExit() {
  try {
    ConfirmExitCore();
  } catch (...) {
    LogCaught("[BmSdk] 确认退出异常：");
  }
}

bool BmSdkBridge::SetUserInfo(std::string_view mainUserId, std::string_view childUserId, std::string_view token) {
  try {
    SetGameUserId(std::string(childUserId));
    SetUserInfoCore(mainUserId, childUserId, token);
    return true;
  } catch (...) {
    LogCaught("[BmSdk] 注入账号信息异常：");
    return false;
  }
}

std::string BmSdkBridge::GetPromoteId() {
  try {
    return GetPromoteIdCore();
  } catch (...) {
    LogCaught("[BmSdk] 读取推广员 ID 异常：");
    return "";
  }
}

std::string BmSdkBridge::GetBmSdkPackageId() {
  try {
    return GetBmSdkPackageIdCore();
  } catch (...) {
    LogCaught("[BmSdk] 读取游戏包 ID 异常：");
    return "";
  }
}

void BmSdkBridge::OpenLog(bool enable) {
  try {
    OpenLogCore(enable);
  } catch (...) {
    LogCaught("[BmSdk] 切换 SDK 日志异常：");
  }
}

void BmSdkBridge::Reset() {
  ResetState();
  ResetCore();
}

bool BmSdkBridge::EnsureReady(std::string_view operation) {
  if (IsInitialized()) return true;
  GameLog::LogWarning(BmSdkLogTag, Format("[BmSdk] {} 被忽略：SDK 尚未初始化。", operation));
  return false;
}

}  // namespace Assets::AOTScript::SDK::Brenmoor
