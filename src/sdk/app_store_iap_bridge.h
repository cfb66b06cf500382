#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/async/event.h"
#include "sdk/app_store_results.h"

namespace Assets::AOTScript::SDK::AppStore {

// In-app purchases through the App Store, which this client does not have: every request fails at once. Handlers run
// inside the request, and an error from one reaches its caller. Any thread.
class AppStoreIapBridge {
 public:
  AppStoreIapBridge() = delete;

  static Ovra::Event<const AppStoreInitializeResult&>& Initialized();
  static Ovra::Event<const AppStorePurchaseResult&>& PurchaseFinished();

  static constexpr bool IsSupported() { return false; }
  static constexpr bool IsInitialized() { return false; }

  static void Initialize(const std::vector<std::string>& productIds);
  static bool TryGetLocalizedPrice(std::string_view productId, std::string& localizedPrice);
  static void Purchase(std::string productId);
  static bool ConfirmPendingPurchase(std::string_view transactionId);

  // Removes the subscribers of both events.
  static void Reset();

 private:
  static void RaiseInitialized(const AppStoreInitializeResult& result) { Initialized().Raise(result); }
  static void RaisePurchaseFinished(const AppStorePurchaseResult& result) { PurchaseFinished().Raise(result); }
};

}  // namespace Assets::AOTScript::SDK::AppStore
