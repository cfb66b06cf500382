#pragma once

#include <memory>
#include <string>

namespace Assets::AOTScript::SDK::Brenmoor {

// The SDK's results name no order. This tells whose they are where that is beyond doubt, and never guesses.
//
// An object spans one call of `pay` on its thread. It opens a payment, which stays open after it until a result comes.
class BmSdkPayCall {
 public:
  explicit BmSdkPayCall(std::string cpOrderNumber);
  BmSdkPayCall(const BmSdkPayCall&) = delete;
  BmSdkPayCall& operator=(const BmSdkPayCall&) = delete;
  ~BmSdkPayCall();

  // For a result that has come on this thread. Inside a call it closes that call's payment, and elsewhere all that are
  // open. Gives the order number if that is one payment, which has not been named yet, and otherwise "". Any thread.
  static std::string TakeOrderNumber();

 private:
  const std::shared_ptr<std::string> _pendingCpOrderNumber;  // Shared with the open payments, and under their lock.
  const BmSdkPayCall* const _outer;                          // A handler may pay again inside the call.
};

}  // namespace Assets::AOTScript::SDK::Brenmoor
