/*
 * Keeps the payments that await a result and decides which of them a result ends. The thread's
 * current call, if there is one, takes precedence over the shared list.
 */
#include "sdk/bm_sdk_pay_call.h"

#include <utility>
#include <vector>

#include "platform/base/immortal.h"
#include "platform/base/mutex.h"

namespace Assets::AOTScript::SDK::Brenmoor {
namespace {

using Payments = std::vector<std::shared_ptr<std::string>>;

// Never destroyed: the SDK's threads outlast static destructors.
Ovra::Synchronized<Payments>& OpenPayments() {
  static auto& payments = Ovra::MakeImmortal<Ovra::Synchronized<Payments>>();
  return payments;
}

thread_local const BmSdkPayCall* currentCall = nullptr;

}  // namespace

BmSdkPayCall::BmSdkPayCall(std::string cpOrderNumber)
    : _pendingCpOrderNumber(std::make_shared<std::string>(std::move(cpOrderNumber))), _outer(currentCall) {
  OpenPayments().With([this](Payments& open) { open.push_back(_pendingCpOrderNumber); });
  currentCall = this;
}

// Restores the enclosing call, so objects must end in reverse order on their own thread.
BmSdkPayCall::~BmSdkPayCall() { currentCall = _outer; }

std::string BmSdkPayCall::TakeOrderNumber() {
  return OpenPayments().With([](Payments& open) {
    if (currentCall) {
      // Compares pointers, so two payments with equal order numbers stay distinct.
      std::erase(open, currentCall->_pendingCpOrderNumber);
      // Emptied on taking, so a second result inside the same call gets "".
      return std::exchange(*currentCall->_pendingCpOrderNumber, "");
    }
    const Payments closed = std::exchange(open, {});
    // With two open, both are closed and neither is named.
    return closed.size() == 1 ? std::exchange(*closed.front(), "") : "";
  });
}

}  // namespace Assets::AOTScript::SDK::Brenmoor
