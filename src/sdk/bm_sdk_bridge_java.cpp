// The calls into the SDK.

#include "core/game_log.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/engine/application.h"
#include "platform/java/java_class.h"
#include "platform/java/java_runtime.h"
#include "sdk/bm_sdk_bridge.h"
#include "sdk/bm_sdk_listener_proxy.h"
#include "sdk/bm_sdk_log.h"

namespace Assets::AOTScript::SDK::Brenmoor {
namespace {

using namespace Ovra;
using Logging::GameLog;

// The classes are looked up by these names at run time, so a wrong name compiles and shows only
// when the class is used.
constexpr std::string_view BmSdkClass = "com.bmgame.bmsdk.openapi.BmSdk";
constexpr std::string_view OrderInfoClass = "com.bmgame.bmsdk.platform.bean.BmSdkOrderInfo";
constexpr std::string_view RoleDataClass = "com.bmgame.bmsdk.platform.bean.BmReportUserGameData";
constexpr std::string_view RoleDataTypeClass = "com.bmgame.bmsdk.platform.bean.BmSdkRoleDataType";
constexpr std::string_view ConfigHandlerClass = "com.bmgame.bmsdk.manager.config.ConfigHandler";
constexpr std::string_view ProcessClass = "android.os.Process";

// Synchronized, because without a dispatcher the game's handlers run, and call back in, on the SDK's threads.
struct Handles {
  // Empty until `InitializeCore` and again after `ResetCore`; `HasSdk` answers from this slot
  // alone.
  Synchronized<JavaClass> _bmSdk;
  Synchronized<JavaObject> _activity;
  Synchronized<JavaObject> _listener;  // Held, in case the SDK refers to it only weakly.
};

// Built on first use and never destroyed, so a late call from one of the SDK's threads still finds
// the slots.
Handles& TheHandles() {
  static auto& handles = MakeImmortal<Handles>();
  return handles;
}

// Returns by value, so a caller goes on with the class it fetched even if another thread empties
// the slot meanwhile.
JavaClass Sdk() { return TheHandles()._bmSdk.Get(); }

// For a catch block.
void WarnOfCaught(std::string_view heading) {
  GameLog::LogWarning(BmSdkLogTag, Format("{}{}", heading, MessageOf(std::current_exception())));
}

// Empty for the types that the SDK has no constant for.
std::string_view ToAndroidRoleTypeName(BmSdkRoleReportType type) {
  // For example, LevelUp gives "RoleLevelUp", while Logout gives "" and `ReportRoleCore` then
  // sends its number alone.
  switch (type) {
    case BmSdkRoleReportType::Create:
      return "RoleCreate";
    case BmSdkRoleReportType::Login:
      return "RoleLogin";
    case BmSdkRoleReportType::LevelUp:
      return "RoleLevelUp";
    default:
      return "";
  }
}

// Goes from the handler's singleton to its parameter bean and calls the named getter there. A null
// on the way gives "" silently and an exception gives "" with a warning, so a caller cannot tell a
// failure from an empty value.
std::string ReadConfigParamsValue(std::string_view getterName) {
  try {
    const JavaClass handlerClass(ConfigHandlerClass);
    const auto handler = handlerClass.CallStatic<JavaObject>("getInstance");
    if (!handler) return "";
    const auto params = handler.Call<JavaObject>("getBmConfigParamsBean");
    return params ? params.Call<std::string>(getterName) : "";
  } catch (...) {
    WarnOfCaught(Format("[BmSdk] 读取 SDK 配置 {} 失败：", getterName));
    return "";
  }
}

// Catches its own errors, so that `ConfirmExitCore` goes on to end the process. After a reset
// there is no activity, and nothing happens.
void FinishActivity() {
  try {
    if (const JavaObject activity = TheHandles()._activity.Get()) activity.Call("finish");
  } catch (...) {
    WarnOfCaught("[BmSdk] 结束 Activity 失败：");
  }
}

// Kills the process by its own id, so nothing after a successful call runs. The engine's quit is
// only the fallback for a Java error.
void EndProcess() {
  try {
    const JavaClass process(ProcessClass);
    process.CallStatic("killProcess", {process.CallStatic<std::int32_t>("myPid")});
  } catch (...) {
    WarnOfCaught("[BmSdk] 结束进程失败，改走 Application::RequestQuit：");
    Application::RequestQuit();
  }
}

}  // namespace

bool BmSdkBridge::HasSdk() { return static_cast<bool>(Sdk()); }

void BmSdkBridge::InitializeCore(const BmSdkConfig& /*config*/) {
  // These names are references to the shared slots, not copies.
  auto& [_bmSdk, _activity, _listener] = TheHandles();
  _activity.Set(JavaRuntime::CurrentActivity());
  _bmSdk.Set(JavaClass(BmSdkClass));
  _listener.Set(JavaProxy::Expose(std::make_shared<BmSdkListenerProxy>()));
  // Comes after the slots are filled, so that a handler that runs during `init` already finds the
  // SDK present.
  Sdk().CallStatic("init", {_activity.Get(), _listener.Get()});
}

// Only starts the login; its outcome comes through the listener as `onLoginFinish`.
void BmSdkBridge::LoginCore() { Sdk().CallStatic("login"); }
void BmSdkBridge::LogoutCore() { Sdk().CallStatic("logout"); }

// The Android SDK runs its own login, and takes no account from the game.
void BmSdkBridge::SetUserInfoCore(std::string_view, std::string_view, std::string_view) {}

void BmSdkBridge::PayCore(const BmSdkPayOrder& order) {
  const JavaObject info = JavaClass(OrderInfoClass).New();
  info.Call("setUser_id", {order.UserId});
  info.Call("setProduct_id", {order.ProductId});
  info.Call("setServer_id", {order.ServerId});
  info.Call("setServer_name", {order.ServerName});
  info.Call("setRole_id", {order.RoleId});
  info.Call("setRole_name", {order.RoleName});
  info.Call("setProps_name", {order.ProductName});
  info.Call("setBody", {order.ProductDescription.empty() ? order.ProductName : order.ProductDescription});
  // `onPayFinish` is read as a code and a message only, so this number does not return with it and
  // has to be matched through `BmSdkPayCall`.
  info.Call("setCp_order_number", {order.CpOrderNumber});
  // A float holds whole numbers exactly up to 16777216, so a price up to there is passed on
  // unchanged.
  info.Call("setPrice", {static_cast<float>(order.PriceYuan)});
  info.Call("setExtra", {order.Extra});
  Sdk().CallStatic("pay", {info});
}

void BmSdkBridge::ReportRoleCore(const BmSdkRoleReport& report) {
  const JavaObject data = JavaClass(RoleDataClass).New();
  const JavaClass roleTypes(RoleDataTypeClass);
  data.Call("setUser_id", {report.UserId});
  data.Call("setServer_id", {report.ServerId});
  data.Call("setServer_name", {report.ServerName});
  data.Call("setRole_id", {report.RoleId});
  data.Call("setRole_name", {report.RoleName});
  data.Call("setRole_level", {report.RoleLevel});
  data.Call("setRoleCreateTime", {report.RoleCreateTime});
  // The name is that of a static field in the SDK's enum class. For ChooseServer there is none, so
  // this setter is skipped and `setType` below carries 4 by itself.
  if (const std::string_view name = ToAndroidRoleTypeName(report.Type); !name.empty()) {
    data.Call("setBmSdkRoleDataType", {roleTypes.GetStatic<JavaObject>(name)});
  }
  // Sent for every type, so the enum's numeric values are part of the contract with the SDK and
  // must not be reordered.
  data.Call("setType", {static_cast<std::int32_t>(report.Type)});
  Sdk().CallStatic("doReportRoleInfo", {data});
}

void BmSdkBridge::OpenUserCenterCore() { Sdk().CallStatic("openUserCenter"); }
void BmSdkBridge::ShowAgeTipsCore() { Sdk().CallStatic("showAgeTips"); }
void BmSdkBridge::HideAgeTipsCore() { Sdk().CallStatic("hideAgeTips"); }
void BmSdkBridge::RequestExitGameCore() { Sdk().CallStatic("onExitGame"); }

void BmSdkBridge::ConfirmExitCore() {
  // Must come first, since a successful `EndProcess` does not return.
  FinishActivity();
  EndProcess();
}

std::string BmSdkBridge::GetPromoteIdCore() { return ReadConfigParamsValue("getPromoteId"); }
std::string BmSdkBridge::GetBmSdkPackageIdCore() { return ReadConfigParamsValue("getBmSdkPackageId"); }

void BmSdkBridge::OpenLogCore(bool enable) {
  // Before initialization and after a reset this does nothing, and the setting is not kept here
  // for later.
  if (const JavaClass sdk = Sdk()) sdk.CallStatic("openLog", {enable});
}

// Drops only the bridge's own references and makes no call to the SDK. Afterwards `HasSdk` is
// false until the next `InitializeCore`.
void BmSdkBridge::ResetCore() {
  TheHandles()._activity.Set({});
  TheHandles()._listener.Set({});
  TheHandles()._bmSdk.Set({});
}

}  // namespace Assets::AOTScript::SDK::Brenmoor
