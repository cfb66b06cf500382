#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/async/event.h"
#include "sdk/bm_sdk_requests.h"
#include "sdk/bm_sdk_results.h"

namespace Assets::AOTScript::SDK::Brenmoor {

enum class BmSdkPlatformKind { Unknown = 0, Ios = 1, Android = 2, Pc = 3 };

// The door to the publisher's Android SDK: accounts, payments, role reports and the exit flow.
//
// Operations belong to the main thread and return at once. Their results come as events, which
// `BmSdkCallbackDispatcher` delivers; a handler's error is logged and the next handler runs. Any thread may read the
// properties and subscribe.
class BmSdkBridge {
 public:
  BmSdkBridge() = delete;

  static Ovra::Event<const BmSdkResult&>& Initialized();
  static Ovra::Event<const BmSdkLoginInfo&>& LoggedIn();
  static Ovra::Event<const BmSdkResult&>& LoginFailed();
  static Ovra::Event<>& LoggedOut();
  static Ovra::Event<const BmSdkPayResult&>& PayFinished();
  static Ovra::Event<const BmSdkResult&>& UploadFinished();
  static Ovra::Event<const BmSdkUnknownCallback&>& UnknownCallback();
  static Ovra::Event<>& GameExitRequested();

  static constexpr bool IsSupported() { return true; }
  static constexpr BmSdkPlatformKind Platform() { return BmSdkPlatformKind::Android; }
  static constexpr bool IsEditorSdkSwitchOn() { return true; }

  static bool IsInitialized();

  // The last successful login. A logout does not clear it.
  static BmSdkLoginInfo LastLogin();

  // The game's own account id, from `SetUserInfo`.
  static std::string GameUserId();

  // `GameUserId`, or while that is empty the id of the last login.
  static std::string CurrentUserId();

  // Ends in `Initialized`, with code -1 where there is no Java or no SDK. A failure leaves the bridge not
  // initialised, and the call may be repeated.
  static void Initialize(const BmSdkConfig& config = {});

  // Until the SDK is initialised, the operations from here to `RequestExitGame` only log a warning and raise nothing.

  // Ends in `LoggedIn` or `LoginFailed`.
  static void Login();

  // Ends in `LoggedOut`. A failure is only logged.
  static void Logout();

  // Ends in `PayFinished`. Throws ArgumentNullError without an order.
  //
  // The SDK's results name no order, so `CpOrderNumber` is inferred and can be empty: confirm it with the game's
  // server. A result or failure inside this call names this order, once. Any other names the open payment if exactly
  // one is open. If several are, it names none and they are all forgotten.
  static void Pay(const std::optional<BmSdkPayOrder>& order);

  // Ends in `UploadFinished`, whose success means only that the SDK took the report. Throws ArgumentNullError without a
  // report.
  static void ReportRole(const std::optional<BmSdkRoleReport>& report);

  // An error from the SDK reaches the caller of these four.
  static void OpenUserCenter();
  static void ShowAgeTips();
  static void HideAgeTips();

  // Starts the SDK's exit flow, which may end in `GameExitRequested`. The game agrees with `ConfirmExit`.
  static void RequestExitGame();

  // Ends the activity and kills the process. Where that fails, it asks the application to quit.
  static void ConfirmExit();

  // Makes `childUserId` the `GameUserId`. The Android SDK takes none of the three.
  static bool SetUserInfo(std::string_view mainUserId, std::string_view childUserId, std::string_view token);

  // From the SDK's own configuration, also before `Initialize`. Empty if it cannot be read.
  static std::string GetPromoteId();
  static std::string GetBmSdkPackageId();

  // Switches the SDK's own log. Does nothing before `Initialize`.
  static void OpenLog(bool enable);

  // Forgets the SDK and the account. Subscribers, undelivered events and payments that await a result stay.
  static void Reset();

 private:
  class BmSdkListenerProxy;

  static bool EnsureReady(std::string_view operation);

  // The work in Java.
  static bool HasSdk();
  static void InitializeCore(const BmSdkConfig& config);
  static void LoginCore();
  static void LogoutCore();
  static void SetUserInfoCore(std::string_view mainUserId, std::string_view childUserId, std::string_view token);
  static void PayCore(const BmSdkPayOrder& order);
  static void ReportRoleCore(const BmSdkRoleReport& report);
  static void OpenUserCenterCore();
  static void ShowAgeTipsCore();
  static void HideAgeTipsCore();
  static void RequestExitGameCore();
  static void ConfirmExitCore();
  static std::string GetPromoteIdCore();
  static std::string GetBmSdkPackageIdCore();
  static void OpenLogCore(bool enable);
  static void ResetCore();

  // The state. Any thread.
  static void MarkInitialized(bool isInitialized);
  static void SetGameUserId(std::string userId);
  static void ResetState();

  // Each changes the state first, so that a handler finds what its event tells of. Any thread.
  static void RaiseInitialized(BmSdkResult result);
  static void RaiseLoggedIn(BmSdkLoginInfo info);
  static void RaiseLoginFailed(BmSdkResult result);
  static void RaiseLoggedOut();
  static void RaisePayFinishedFromSdk(int code, std::string message, std::string payOrderNumber);
  static void RaiseUploadFinished(BmSdkResult result);
  static void RaiseUnknownCallback(std::string methodName, std::string arguments);
  static void RaiseGameExitRequested();
};

}  // namespace Assets::AOTScript::SDK::Brenmoor
