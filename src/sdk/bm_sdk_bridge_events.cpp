// The state that the SDK's answers change, and the events that tell of them.

#include <map>

#include "core/game_log.h"
#include "platform/base/mutex.h"
#include "platform/base/text.h"
#include "sdk/bm_sdk_bridge.h"
#include "sdk/bm_sdk_callback_dispatcher.h"
#include "sdk/bm_sdk_log.h"

namespace Assets::AOTScript::SDK::Brenmoor {
namespace {

using namespace Ovra;
using Logging::GameLog;

struct Account {
  bool isInitialized = false;
  BmSdkLoginInfo lastLogin;
  std::string gameUserId;
};

struct Payments {
  std::uint64_t lastId = 0;
  std::map<std::uint64_t, std::string> _pendingCpOrderNumbers;  // By payment, so the oldest comes first.
};

struct State {
  Synchronized<Account> account;
  Synchronized<Payments> payments;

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
  static auto& state = *new State;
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

void BmSdkBridge::MarkInitialized() {
  TheState().account.With([](Account& account) { account.isInitialized = true; });
}

void BmSdkBridge::SetGameUserId(std::string userId) {
  TheState().account.With([&](Account& account) { account.gameUserId = std::move(userId); });
}

void BmSdkBridge::ResetState() { TheState().account.Set({}); }

BmSdkBridge::PaymentId BmSdkBridge::AddPendingOrder(std::string cpOrderNumber) {
  return TheState().payments.With([&](Payments& payments) {
    payments._pendingCpOrderNumbers.emplace(++payments.lastId, std::move(cpOrderNumber));
    return payments.lastId;
  });
}

void BmSdkBridge::RemovePendingOrder(PaymentId payment) {
  TheState().payments.With([&](Payments& payments) { payments._pendingCpOrderNumbers.erase(payment); });
}

std::string BmSdkBridge::TakeOldestPendingOrder() {
  return TheState().payments.With([](Payments& payments) {
    auto& pending = payments._pendingCpOrderNumbers;
    return pending.empty() ? std::string() : std::move(pending.extract(pending.begin()).mapped());
  });
}

void BmSdkBridge::RaiseInitialized(BmSdkResult result) {
  if (result.IsSuccess()) MarkInitialized();
  Deliver(Initialized(), std::move(result));
}

void BmSdkBridge::RaiseLoggedIn(BmSdkLoginInfo info) {
  TheState().account.With([&](Account& account) { account.lastLogin = info; });
  Deliver(LoggedIn(), std::move(info));
}

void BmSdkBridge::RaiseLoginFailed(BmSdkResult result) { Deliver(LoginFailed(), std::move(result)); }

void BmSdkBridge::RaiseLoggedOut() { Deliver(LoggedOut()); }

void BmSdkBridge::RaisePayFinishedFromSdk(int code, std::string message, std::string payOrderNumber) {
  RaisePayFinished({code, std::move(message)}, TakeOldestPendingOrder(), std::move(payOrderNumber));
}

void BmSdkBridge::RaisePayFinished(const BmSdkResult& result, std::string cpOrderNumber, std::string payOrderNumber) {
  Deliver(PayFinished(),
          BmSdkPayResult(result.Code(), result.Message(), IsCancelMessage(result.Code(), result.Message()),
                         std::move(cpOrderNumber), std::move(payOrderNumber)));
}

void BmSdkBridge::RaiseUploadFinished(BmSdkResult result) { Deliver(UploadFinished(), std::move(result)); }

void BmSdkBridge::RaiseUnknownCallback(std::string methodName, std::string arguments) {
  Deliver(UnknownCallback(), BmSdkUnknownCallback(std::move(methodName), std::move(arguments)));
}

void BmSdkBridge::RaiseGameExitRequested() { Deliver(GameExitRequested()); }

}  // namespace Assets::AOTScript::SDK::Brenmoor
