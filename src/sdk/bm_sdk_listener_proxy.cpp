/*
 * Decodes the arguments of the SDK's listener calls and raises the matching events. `Invoke` is
 * the outer boundary that catches errors, `Handle` picks the handler by method name, and the
 * helpers above them turn loosely typed Java values into numbers and texts. Missing arguments get
 * defaults, while arguments of the wrong kind throw and so end the call in the log.
 */
#include "sdk/bm_sdk_listener_proxy.h"

#include <cmath>
#include <limits>

#include "core/game_log.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "sdk/bm_sdk_log.h"
#include "sdk/bm_sdk_pay_call.h"

namespace Assets::AOTScript::SDK::Brenmoor {
namespace {

using namespace Ovra;
using Logging::GameLog;

// The errors leave the value out: an argument in the wrong place may be a token.
struct IntConversion {
  // A missing code becomes a failure, since 0 would read as success.
  int operator()(std::monostate) const { return -1; }
  int operator()(const JavaObject& object) const { return object.Call<std::int32_t>("intValue"); }
  // Without this overload the generic one would accept a boolean and turn true into 1.
  int operator()(bool) const { throw FormatError("The argument is a boolean, not a number."); }

  int operator()(const std::string& text) const {
    std::string_view digits = Trim(text);
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) digits.remove_prefix(1);
    // The wide type lets "-2147483648" through: its magnitude does not fit an int, but the negated
    // value does, and the overload for numbers checks the range.
    const auto magnitude = ParseDigits<std::int64_t>(digits);
    if (!magnitude) throw FormatError("The argument is not a decimal number.");
    return (*this)(negative ? -*magnitude : *magnitude);
  }

  int operator()(auto number) const {
    // Rounds halves to the even neighbour in the default mode, so 2.5 gives 2 and 3.5 gives 4. The
    // range check must precede the cast, which is undefined for values outside int; NaN fails both
    // comparisons and is refused too.
    const double rounded = std::nearbyint(static_cast<double>(number));
    const bool fits = rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max();
    if (!fits) throw OverflowError("The argument does not fit a 32-bit integer.");
    return static_cast<int>(rounded);
  }
};

// A missing argument is null.
JavaValue At(const JavaArguments& args, std::size_t index) { return index < args.size() ? args[index] : JavaValue(); }

int ToInt(const JavaArguments& args, std::size_t index) { return std::visit(IntConversion{}, At(args, index)); }

std::string ToString(const JavaArguments& args, std::size_t index) {
  const JavaValue arg = At(args, index);
  return std::holds_alternative<std::monostate>(arg) ? "" : Ovra::ToString(arg);
}

// No arguments at all give code -1 and an empty message.
BmSdkResult ToResult(const JavaArguments& args) { return {ToInt(args, 0), ToString(args, 1)}; }

BmSdkLoginInfo ToLoginInfo(const JavaArguments& args, std::size_t index) {
  const JavaValue arg = At(args, index);
  const auto* user = std::get_if<JavaObject>(&arg);
  // Null, a missing argument or a plain value gives an empty record rather than an error.
  if (!user) return {};
  // Braces, so that the getters run in this order.
  return {user->Call<std::string>("getUser_id"), user->Call<std::string>("getUsername"),
          user->Call<std::string>("getToken")};
}

std::string DescribeArgs(const JavaArguments& args) {
  std::string description;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) description += ", ";
    // Caught for each argument, so one that has no readable text does not lose the others.
    try {
      description += Ovra::ToString(args[i]);
    } catch (const JavaError&) {
      description += "<java object>";
    }
  }
  return description;
}

}  // namespace

// No exception may pass from here into the Java caller, so all end in the log, and the answer is
// an empty object either way.
JavaObject BmSdkBridge::BmSdkListenerProxy::Invoke(std::string_view methodName, const JavaArguments& args) {
  try {
    Handle(methodName, args);
  } catch (...) {
    GameLog::LogError(BmSdkLogTag, Format("[BmSdk] 处理 Android 回调 {0} 失败：{1}", methodName,
                                          FullTextOf(std::current_exception())));
  }
  return {};
}

void BmSdkBridge::BmSdkListenerProxy::Handle(std::string_view methodName, const JavaArguments& args) {
  if (methodName == "onInitFinish") return RaiseInitialized(ToResult(args));
  if (methodName == "onLoginFinish") return HandleLogin(args);
  if (methodName == "onPayFinish") return HandlePay(args);
  if (methodName == "onLogoutFinish") return HandleLogout(args);
  if (methodName == "onGameExit") return RaiseGameExitRequested();
  RaiseUnknownCallback(std::string(methodName), DescribeArgs(args));
}

void BmSdkBridge::BmSdkListenerProxy::HandleLogin(const JavaArguments& args) {
  const int code = ToInt(args, 0);
  BmSdkLoginInfo info = ToLoginInfo(args, 1);
  // The third argument, the message, is read only for a failure.
  if (code != 0) return RaiseLoginFailed({code, ToString(args, 2)});
  RaiseLoggedIn(std::move(info));
}

void BmSdkBridge::BmSdkListenerProxy::HandlePay(const JavaArguments& args) {
  const BmSdkResult result = [&] {
    try {
      return ToResult(args);
    } catch (...) {
      // Even an unreadable result ends its payment, or the next result would find that still open.
      BmSdkPayCall::TakeOrderNumber();
      throw;
    }
  }();
  // The last argument stays empty because the call brings no order number of the SDK's own.
  RaisePayFinishedFromSdk(result.Code(), result.Message(), "");
}

void BmSdkBridge::BmSdkListenerProxy::HandleLogout(const JavaArguments& args) {
  const BmSdkResult result = ToResult(args);
  if (result.IsSuccess()) return RaiseLoggedOut();
  // A failed logout raises no event, so the log is its only trace.
  GameLog::LogWarning(BmSdkLogTag, "[BmSdk] 登出失败：" + result.Message());
}

}  // namespace Assets::AOTScript::SDK::Brenmoor
