#include "sdk/app_store_iap_bridge.h"

#include "platform/base/immortal.h"

namespace Assets::AOTScript::SDK::AppStore {
namespace {

using namespace Ovra;

constexpr const char* UnsupportedMessage = "当前平台不支持 App Store 内购。";

}  // namespace

Event<const AppStoreInitializeResult&>& AppStoreIapBridge::Initialized() {
  static auto& event = MakeImmortal<Event<const AppStoreInitializeResult&>>();
  return event;
}

Event<const AppStorePurchaseResult&>& AppStoreIapBridge::PurchaseFinished() {
  static auto& event = MakeImmortal<Event<const AppStorePurchaseResult&>>();
  return event;
}

void AppStoreIapBridge::Initialize(const std::vector<std::string>& /*productIds*/) {
  RaiseInitialized({/*isSuccess=*/false, UnsupportedMessage});
}

bool AppStoreIapBridge::TryGetLocalizedPrice(std::string_view /*productId*/, std::string& localizedPrice) {
  localizedPrice.clear();
  return false;
}

void AppStoreIapBridge::Purchase(std::string productId) {
  RaisePurchaseFinished({/*isSuccess=*/false, /*receipt=*/"", /*transactionId=*/"", /*isCancelled=*/false,
                         UnsupportedMessage, std::move(productId)});
}

bool AppStoreIapBridge::ConfirmPendingPurchase(std::string_view /*transactionId*/) { return false; }

void AppStoreIapBridge::Reset() {
  Initialized().Clear();
  PurchaseFinished().Clear();
}

}  // namespace Assets::AOTScript::SDK::AppStore
