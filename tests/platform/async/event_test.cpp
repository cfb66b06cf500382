#include "platform/async/event.h"

#include <gmock/gmock.h>

#include <thread>

#include "platform/async/reactive_property.h"

namespace Ovra {
namespace {

using ::testing::ElementsAre;

TEST(Event, HandlersMaySubscribeUnsubscribeAndClear) {
  Event<> event;
  std::string calls;
  Disposable first, second, late;
  first = event.Subscribe([&] {
    calls += '1';
    first.Dispose();
    second.Dispose();
    late = event.Subscribe([&] {
      calls += 'L';
      event.Clear();
    });
    event.Subscribe([&] { calls += 'x'; }).Detach();
  });
  second = event.Subscribe([&] { calls += '2'; });
  event.Subscribe([&] { calls += '3'; }).Detach();
  for (int i = 0; i < 3; ++i) event.Raise();
  EXPECT_EQ(calls, "133L");
}

TEST(Event, AHandlerMayDestroyTheEventAndASubscriptionMayOutliveIt) {
  auto event = std::make_unique<Event<int>>();
  int sum = 0;
  const Disposable destroyer = event->Subscribe([&](int) { event.reset(); });
  const Disposable adder = event->Subscribe([&](int value) { sum += value; });
  event->Raise(5);
  EXPECT_EQ(sum, 5);
}

TEST(Event, AHandlerIsFreedWhenItLeavesAndMayTakeAnotherAlong) {
  Event<> event;
  const auto token = std::make_shared<int>();
  Disposable outer = event.Subscribe([inner = std::make_shared<Disposable>(event.Subscribe([token] {}))] {});
  event.Raise();
  outer.Dispose();
  EXPECT_EQ(token.use_count(), 1);
}

TEST(Event, LosesNoSubscriptionAmongThreads) {
  Event<> event;
  std::atomic<int> calls = 0;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) {
          const Disposable passing = event.Subscribe([] {});
          event.Subscribe([&] { ++calls; }).Detach();
          event.Raise();
        }
      });
    }
  }
  calls = 0;
  event.Raise();
  EXPECT_EQ(calls, 200);
}

TEST(Event, ARaiseFromInsideAHandlerIsDeliveredInsideItsCallAndItsErrorReachesItsCaller) {
  Event<int> event;
  std::vector<std::string> seen;
  const auto watch = [&](std::string name) {
    return event.Subscribe([&seen, name](int value) { seen.push_back(name + std::to_string(value)); });
  };
  const Disposable first = watch("a");
  const Disposable raiser = event.Subscribe([&](int value) {
    if (value != 1) return;
    event.Raise(2);
    seen.push_back("returned");
    try {
      event.Raise(3);
    } catch (const IoError& e) {
      seen.push_back(std::string("caught ") + e.what());
    }
    event.RaiseGuarded([&](const std::exception_ptr&) { seen.push_back("guarded"); }, 3);
  });
  const Disposable thrower = event.Subscribe([](int value) {
    if (value == 3) throw IoError("3");
  });
  const Disposable last = watch("b");
  event.Raise(1);
  EXPECT_THAT(seen, ElementsAre("a1", "a2", "b2", "returned", "a3", "caught 3", "a3", "guarded", "b3", "b1"));
}

TEST(ReactiveProperty, DeliversThePresentValueThenOnlyChanges) {
  ReactiveProperty<int> property(1);
  std::vector<int> seen;
  CompositeDisposable bag;
  const auto watch = [&] { bag.Add(property.Subscribe([&](int value) { seen.push_back(value); })); };
  watch();
  property.SetValue(1);
  property.SetValue(2);
  bag.Clear();
  property.SetValue(3);
  watch();
  property.SetValue(4);
  bag.Dispose();
  watch();
  property.SetValue(5);
  EXPECT_THAT(seen, ElementsAre(1, 2, 3, 4, 4));
}

TEST(ReactiveProperty, AHandlerKeepsTheStateOfItsFirstCall) {
  ReactiveProperty<int> property(10);
  std::vector<int> steps;
  const Disposable watch =
      property.Subscribe([&, last = 0](int value) mutable { steps.push_back(value - std::exchange(last, value)); });
  property.SetValue(11);
  EXPECT_THAT(steps, ElementsAre(10, 1));
}

TEST(ReactiveProperty, AValueThatAHandlerReplacesGoesNoFurther) {
  ReactiveProperty<int> property;
  std::vector<int> seen;
  const Disposable clamp = property.Subscribe([&](int value) { property.SetValue(std::min(value, 10)); });
  const Disposable watch = property.Subscribe([&](int value) { seen.push_back(value); });
  property.SetValue(99);
  EXPECT_THAT(seen, ElementsAre(0, 10));
}

}  // namespace
}  // namespace Ovra
