/*
 * Checks the App Store bridge where in-app purchase is not supported: a request is answered with a
 * failure event before the call returns. The tests subscribe lambdas that write each answer into a
 * local vector, call the bridge, and compare the vector in order.
 */
#include "sdk/app_store_iap_bridge.h"

#include <gmock/gmock.h>

#include "platform/base/format.h"

namespace Assets::AOTScript::SDK::AppStore {
namespace {

using namespace Ovra;
using namespace ::testing;

TEST(AppStoreIap, RefusesEveryRequestAtOnceUntilResetRemovesTheSubscribers) {
  std::vector<std::string> results;
  const auto initialized = AppStoreIapBridge::Initialized().Subscribe(
      [&](const auto& result) { results.push_back(Format("{} {}", result.IsSuccess(), result.Message())); });
  const auto purchased = AppStoreIapBridge::PurchaseFinished().Subscribe([&](const auto& result) {
    results.push_back(Format("{} '{}' '{}' {} {} {}", result.IsSuccess(), result.Receipt(), result.TransactionId(),
                             result.IsCancelled(), result.ErrorMessage(), result.ProductId()));
  });
  // This throw reaches the caller of Purchase, yet the recorder subscribed before it still gets
  // its line.
  const auto failing = AppStoreIapBridge::PurchaseFinished().Subscribe([](const auto&) { throw IoError("handler"); });

  AppStoreIapBridge::Initialize({"gems"});
  EXPECT_THROW(AppStoreIapBridge::Purchase("gems"), IoError);
  AppStoreIapBridge::Reset();
  // With the subscribers gone, neither this call nor the next adds a line, and the purchase no
  // longer throws.
  AppStoreIapBridge::Initialize({"gems"});
  AppStoreIapBridge::Purchase("gems");
  EXPECT_THAT(results, ElementsAre("false 当前平台不支持 App Store 内购。",
                                   "false '' '' false 当前平台不支持 App Store 内购。 gems"));

  // The old text shows that a failed lookup empties the output instead of leaving it as it was.
  std::string price = "stale";
  EXPECT_FALSE(AppStoreIapBridge::TryGetLocalizedPrice("gems", price));
  EXPECT_EQ(price, "");
  EXPECT_FALSE(AppStoreIapBridge::ConfirmPendingPurchase("t-1"));
}

TEST(AppStoreIap, ARetryFromAResultHandlerIsAnsweredInsideItsOwnCall) {
  std::vector<std::string> steps;
  const auto retry = AppStoreIapBridge::PurchaseFinished().Subscribe([&](const auto& result) {
    // Without this check the answer for coins would start another retry from inside itself.
    if (result.ProductId() != "gems") return;
    try {
      AppStoreIapBridge::Purchase("coins");
      steps.emplace_back("retried");
    } catch (const IoError& error) {
      steps.push_back(std::string("retry failed: ") + error.what());
    }
  });
  const auto record = AppStoreIapBridge::PurchaseFinished().Subscribe([&](const auto& result) {
    steps.push_back("answered " + result.ProductId());
    if (result.ProductId() == "coins") throw IoError("handler");
  });
  AppStoreIapBridge::Initialize({"gems", "coins"});
  // The nested answer for coins makes `record` throw, and that error leaves the inner Purchase
  // alone. `retry` catches it, so the outer call goes on to `record` with gems.
  EXPECT_NO_THROW(AppStoreIapBridge::Purchase("gems"));
  EXPECT_THAT(steps, ElementsAre("answered coins", "retry failed: handler", "answered gems"));
}

}  // namespace
}  // namespace Assets::AOTScript::SDK::AppStore
