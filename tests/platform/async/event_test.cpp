#include "platform/async/event.h"

#include <gmock/gmock.h>

#include <set>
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

TEST(Event, ARaiseFromInsideAHandlerWaitsUntilEveryHandlerHasTheOneInProgress) {
  Event<int> event;
  std::vector<std::string> seen;
  const auto watch = [&](std::string name) {
    return event.Subscribe([&seen, name](int value) { seen.push_back(name + std::to_string(value)); });
  };
  const Disposable first = watch("a");
  const Disposable raiser = event.Subscribe([&](int value) {
    if (value < 3) event.Raise(value + 1);
    if (value == 1) event.Raise(9);
  });
  const Disposable last = watch("b");
  event.Raise(1);
  EXPECT_THAT(seen, ElementsAre("a1", "b1", "a2", "b2", "a9", "b9", "a3", "b3"));
}

TEST(Event, EventsThatShareAnOrderAreToldInTurn) {
  const EventOrder order;
  Event<> opened(order), closed(order), elsewhere;
  std::string seen;
  const Disposable closer = opened.Subscribe([&] {
    closed.Raise();
    elsewhere.Raise();
  });
  const Disposable watchers[] = {opened.Subscribe([&] { seen += "opened "; }),
                                 closed.Subscribe([&] { seen += "closed "; }),
                                 elsewhere.Subscribe([&] { seen += "elsewhere "; })};
  opened.Raise();
  EXPECT_EQ(seen, "elsewhere opened closed ");
}

TEST(Event, AWaitingRaiseSendsItsErrorsWhereTheOneInProgressDoes) {
  Event<int> event;
  std::vector<int> calls, errors;
  const auto record = [&](const std::exception_ptr&) { errors.push_back(calls.back()); };
  const Disposable raiser = event.Subscribe([&](int value) {
    calls.push_back(value);
    if (value == 1) event.Raise(2);
    if (value == 1) event.RaiseGuarded([&](const std::exception_ptr&) { errors.push_back(-3); }, 3);
    if (value > 1) throw IoError("boom");
  });
  event.RaiseGuarded(record, 1);
  EXPECT_THAT(calls, ElementsAre(1, 2, 3));
  EXPECT_THAT(errors, ElementsAre(2, -3));

  calls.clear();
  errors.clear();
  EXPECT_THROW(event.Raise(1), IoError);
  EXPECT_THAT(calls, ElementsAre(1, 2, 3));
  EXPECT_THAT(errors, ElementsAre(-3)) << "A guarded raise keeps its own handler.";
  event.Raise(0);
  EXPECT_THAT(calls, ElementsAre(1, 2, 3, 0));
}

TEST(Event, AnErrorDropsNoWaitingRaiseAndTheFirstReachesTheCaller) {
  struct Case {
    std::set<std::string> throwers;
    std::string reached, error;
  };
  const Case cases[] = {
      {{}, "open close move gone ", ""},         {{"open"}, "close move gone ", "open"},
      {{"close"}, "open move gone ", "close"},   {{"close", "move"}, "open gone ", "close"},
      {{"open", "gone"}, "close move ", "open"}, {{"open", "close", "move", "gone"}, "", "open"},
  };
  for (const Case& c : cases) {
    Event<std::string> event;
    std::string reached, error;
    const Disposable raiser = event.Subscribe([&](const std::string& value) {
      if (value == "open") {
        event.Raise("close");
        event.Raise("move");
      }
      if (value == "close") event.Raise("gone");
    });
    const Disposable thrower = event.Subscribe([&](const std::string& value) {
      if (c.throwers.contains(value)) throw IoError(value);
    });
    const Disposable last = event.Subscribe([&](const std::string& value) { reached += value + ' '; });
    try {
      event.Raise("open");
    } catch (const IoError& e) {
      error = e.what();
    }
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(error, c.error) << "reached: " << c.reached;
  }
}

TEST(Event, ARaiseOnAnotherThreadDoesNotWait) {
  Event<> event;
  std::atomic<int> calls = 0;
  const Disposable handler = event.Subscribe([&] {
    if (++calls > 1) return;
    std::jthread([&] { event.Raise(); }).join();
    EXPECT_EQ(calls, 2);
  });
  event.Raise();
  EXPECT_EQ(calls, 2);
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
