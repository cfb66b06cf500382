// The state that the SDK's answers change, and the events that tell of them.

#include "core/game_log.h"
#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/base/text.h"
#include "sdk/bm_sdk_bridge.h"
#include "sdk/bm_sdk_callback_dispatcher.h"
#include "sdk/bm_sdk_log.h"
#include "sdk/bm_sdk_pay_call.h"

namespace Assets::AOTScript::SDK::Brenmoor {
namespace {

using namespace Ovra;
using Logging::GameLog;

struct Account {
  bool isInitialized = false;
  BmSdkLoginInfo lastLogin;
  std::string gameUserId;
};

struct State {
  Synchronized<Account> account;

  Event<const BmSdkResult&> initialized;
  Event<const BmSdkLoginInfo&> loggedIn;
  Event<const BmSdkResult&> loginFailed;
  Event<> loggedOut;
  Event<const BmSdkPayResult&> payFinished;
  Event<const BmSdkResult&> uploadFinished;
  Event<const BmSdkUnknownCallback&> unknownCallback;
  Event<> gameExitRequested;
};

// Never destroyed: the SDK's threads outlast static destructors.
State& TheState() {
  static auto& state = MakeImmortal<State>();
  return state;
}

bool IsCancelMessage(int code, std::string_view message) {
  if (code == 0) return false;
  return ToLower(message).find("cancel") != std::string::npos || message.find("取消") != std::string_view::npos;
}

template <class... Values>
void InvokeSafely(const Event<const Values&...>& callback, const Values&... argument) {
  const auto log = [](const std::exception_ptr& error) { GameLog::LogException(BmSdkLogTag, error); };
  callback.RaiseGuarded(log, argument...);
}

// Reaches those who are subscribed when the dispatcher comes to it.
template <class... Values>
void Deliver(const Event<const Values&...>& event, Values... value) {
  BmSdkCallbackDispatcher::Enqueue([&event, ... value = std::move(value)] { InvokeSafely(event, value...); });
}

}  // namespace

Event<const BmSdkResult&>& BmSdkBridge::Initialized() { return TheState().initialized; }
Event<const BmSdkLoginInfo&>& BmSdkBridge::LoggedIn() { return TheState().loggedIn; }
Event<const BmSdkResult&>& BmSdkBridge::LoginFailed() { return TheState().loginFailed; }
Event<>& BmSdkBridge::LoggedOut() { return TheState().loggedOut; }
Event<const BmSdkPayResult&>& BmSdkBridge::PayFinished() { return TheState().payFinished; }
Event<const BmSdkResult&>& BmSdkBridge::UploadFinished() { return TheState().uploadFinished; }
Event<const BmSdkUnknownCallback&>& BmSdkBridge::UnknownCallback() { return TheState().unknownCallback; }
Event<>& BmSdkBridge::GameExitRequested() { return TheState().gameExitRequested; }

bool BmSdkBridge::IsInitialized() { return TheState().account.Get().isInitialized; }
BmSdkLoginInfo BmSdkBridge::LastLogin() { return TheState().account.Get().lastLogin; }
std::string BmSdkBridge::GameUserId() { return TheState().account.Get().gameUserId; }

std::string BmSdkBridge::CurrentUserId() {
  const Account account = TheState().account.Get();
  return account.gameUserId.empty() ? account.lastLogin.UserId() : account.gameUserId;
}

void BmSdkBridge::MarkInitialized(bool isInitialized) {
  TheState().account.With([&](Account& account) { account.isInitialized = isInitialized; });
}

void BmSdkBridge::SetGameUserId(std::string userId) {
  TheState().account.With([&](Account& account) { account.gameUserId = std::move(userId); });
}

void BmSdkBridge::ResetState() { TheState().account.Set({}); }

// A failure after a success, from a retry inside the SDK or a late answer, changes nothing: only `Reset` does.
void BmSdkBridge::RaiseInitialized(BmSdkResult result) {
  if (result.IsSuccess()) MarkInitialized(true);
  Deliver(Initialized(), std::move(result));
}

void BmSdkBridge::RaiseLoggedIn(BmSdkLoginInfo info) {
  TheState().account.With([&](Account& account) { account.lastLogin = info; });
  Deliver(LoggedIn(), std::move(info));
}

void BmSdkBridge::RaiseLoginFailed(BmSdkResult result) { Deliver(LoginFailed(), std::move(result)); }

void BmSdkBridge::RaiseLoggedOut() { Deliver(LoggedOut()); }

void BmSdkBridge::RaisePayFinishedFromSdk(int code, std::string message, std::string payOrderNumber) {
  const bool isCancelled = IsCancelMessage(code, message);
  Deliver(PayFinished(), BmSdkPayResult(code, std::move(message), isCancelled, BmSdkPayCall::TakeOrderNumber(),
                                        std::move(payOrderNumber)));
}

void BmSdkBridge::RaiseUploadFinished(BmSdkResult result) { Deliver(UploadFinished(), std::move(result)); }

void BmSdkBridge::RaiseUnknownCallback(std::string methodName, std::string arguments) {
  Deliver(UnknownCallback(), BmSdkUnknownCallback(std::move(methodName), std::move(arguments)));
}

void BmSdkBridge::RaiseGameExitRequested() { Deliver(GameExitRequested()); }

}  // namespace Assets::AOTScript::SDK::Brenmoor
