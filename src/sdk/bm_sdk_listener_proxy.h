#pragma once

#include <string_view>

#include "platform/java/java_proxy.h"
#include "sdk/bm_sdk_bridge.h"

namespace Assets::AOTScript::SDK::Brenmoor {

// The SDK's listener: turns its calls into the bridge's events, on the SDK's own threads. It has no state, so one that
// the SDK kept from an earlier `Initialize` works like the present one.
class BmSdkBridge::BmSdkListenerProxy final : public Ovra::JavaProxy {
 public:
  BmSdkListenerProxy() : JavaProxy("com.bmgame.bmsdk.wrapper.BmSdkListener") {}

  // A call that cannot be decoded is logged and raises nothing.
  Ovra::JavaObject Invoke(std::string_view methodName, const Ovra::JavaArguments& args) override;

 private:
  static void Handle(std::string_view methodName, const Ovra::JavaArguments& args);
  static void HandleLogin(const Ovra::JavaArguments& args);
  static void HandlePay(const Ovra::JavaArguments& args);
  static void HandleLogout(const Ovra::JavaArguments& args);
};

}  // namespace Assets::AOTScript::SDK::Brenmoor
