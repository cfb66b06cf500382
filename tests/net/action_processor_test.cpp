/*
 * Checks the queue through which callbacks and routines reach the engine's frames: their order,
 * owners and failures, the limits on slots, bytes and time, producers that wait, and the ways to
 * shut down. Callbacks made by Mark append a letter to the trace, so the string shows what ran and
 * in which order. Step drains the queue, and the processor's counters are compared with the trace.
 */
#include "net/action_processor.h"

#include <chrono>
#include <cmath>
#include <future>

#include "core/log_settings.h"
#include "support/engine_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace std::chrono_literals;
using namespace testing;
using Ovra::Ref;

class ActionProcessorTest : public Testing::EngineTest {
 protected:
  ActionProcessor::Action Mark(char letter) {
    return [this, letter] { trace += letter; };
  }

  // Stops at the first refusal, which leaves one slot that only control callbacks can take.
  void Fill() {
    while (processor->TryDispatch([] {})) continue;
  }

  // Needs a full queue. The producer must still be waiting after 20 ms, or the test fails here.
  std::future<bool> DispatchFromAnotherThread(std::stop_token stop = {}) {
    auto result =
        std::async(std::launch::async, [=, this] { return processor->DispatchBlocking(Mark('w'), this, 1, stop); });
    EXPECT_EQ(result.wait_for(20ms), std::future_status::timeout);
    return result;
  }

  const Ref<ActionProcessor> processor = ActionProcessor::construct();
  std::string trace;
};

TEST_F(ActionProcessorTest, RunsInOrderPastFailuresAndLeavesNewcomersForTheNextFrame) {
  EXPECT_EQ(processor->Name(), "Processor");
  processor->TryDispatch([&] {
    processor->CancelOwner(this);  // Shortens the queue, so that only its stamp keeps the newcomer out.
    processor->dispatchAsync(Mark('c'), 60);
  });
  processor->dispatchAsync([] { throw Error("broken"); });
  processor->TryDispatch(Mark('a'));
  processor->TryDispatch(Mark('x'), this, 100);
  processor->TryDispatchControl(Mark('b'), nullptr, {});
  // Null matches no owner, not even the callbacks that were queued without one.
  EXPECT_EQ(processor->CancelOwner(nullptr), 0);

  Step();
  EXPECT_EQ(trace, "ab");
  EXPECT_THAT(log.Take(), ElementsAre("X Error: broken"));
  // The first callback, the one that throws, a and b. The cancelled x is not among them, and a
  // failure counts as executed.
  EXPECT_EQ(processor->LastFrameExecutedCount(), 4);
  Step(2);
  EXPECT_EQ(trace, "abc");
  EXPECT_EQ(processor->LastFrameExecutedCount(), 0);
  // The four that ran in the first frame, the cancelled x, and c. All but x were executed, which
  // makes five.
  EXPECT_EQ(processor->TotalEnqueuedCount(), 6);
  EXPECT_EQ(processor->TotalExecutedCount(), 5);
  EXPECT_EQ(processor->TotalFailedCount(), 1);
  EXPECT_EQ(processor->TotalCancelledCount(), 1);
  EXPECT_EQ(processor->TotalBudgetLimitedFrameCount(), 1);
  EXPECT_EQ(processor->RetainedBytes(), 0);
}

TEST_F(ActionProcessorTest, KeepsTheLastSlotForControlAndCountsWhatIsRunning) {
  // One below the smallest size and one above the largest that is accepted.
  for (const int bytes : {-1, 8'388'609}) EXPECT_FALSE(processor->TryDispatch(Mark('x'), nullptr, bytes));
  EXPECT_FALSE(processor->TryDispatch(nullptr));
  // Takes all the bytes there are. They stay taken while the callback runs, so even one more byte
  // is refused from inside it.
  EXPECT_TRUE(
      processor->TryDispatch([&] { EXPECT_FALSE(processor->TryDispatch(Mark('x'), nullptr, 1)); }, nullptr, 8'388'608));
  Fill();
  // The large callback and 254 from Fill, which need slots but no bytes.
  EXPECT_EQ(processor->PendingCount(), 255);
  processor->dispatchAsync(Mark('x'));
  processor->dispatchRoutine([]() -> Routine { co_return; });
  EXPECT_THAT(log.Take(),
              ElementsAre("W [ActionProcessor] [ActionProcessor] queue is full, callback was not enqueued.",
                          "W [ActionProcessor] [ActionProcessor] queue is full, routine was not enqueued."));

  // Takes slot 256, the last. After that control callbacks are refused too.
  EXPECT_TRUE(processor->TryDispatchControl(Mark('c'), nullptr, {}));
  EXPECT_FALSE(processor->TryDispatchControl(Mark('x'), nullptr, {}));
  Step();
  EXPECT_EQ(trace, "c");
  EXPECT_EQ(processor->PeakPendingCount(), 256);
  EXPECT_EQ(processor->PeakRetainedBytes(), 8'388'608);

  // Each would fit alone, but 5'000'000 running and 5'000'000 new are more than 8'388'608.
  processor->TryDispatch([&] { EXPECT_FALSE(processor->TryDispatch(Mark('x'), nullptr, 5'000'000)); }, nullptr,
                         5'000'000);
  Step();
}

TEST_F(ActionProcessorTest, BudgetsLimitAFrameButNeverToNothing) {
  Logging::LogSettings::SetTagCategories("Socket", Logging::LogCategory::All);
  // The second 2 changes nothing and logs nothing. The 0 is refused, and the budget stays at 2.
  for (const int count : {2, 2, 0}) ActionProcessor::SetMaxCallbacksPerFrame(count);
  for (const char letter : std::string("abcde")) processor->dispatchAsync(Mark(letter));
  Step();
  EXPECT_EQ(trace, "ab");

  for (const double milliseconds : {10.0, 0.1254, -1.5, std::nan("")}) {
    ActionProcessor::SetMaxMillisecondsPerFrame(milliseconds);
  }
  EXPECT_THAT(log.Take(), ElementsAre("L [Socket] [ActionProcessor] 单帧回调数量预算调整为 2。",
                                      "W [Socket] [ActionProcessor] 单帧回调数量预算非法（0），已忽略。",
                                      "L [Socket] [ActionProcessor] 单帧时间预算调整为 10 ms。",
                                      "L [Socket] [ActionProcessor] 单帧时间预算调整为 0.125 ms。",
                                      "W [Socket] [ActionProcessor] 单帧时间预算非法（-1.5），已忽略。",
                                      "W [Socket] [ActionProcessor] 单帧时间预算非法（nan），已忽略。"));
  // Used up before the first callback is done, yet one runs in each frame: c here, while d and e
  // wait.
  ActionProcessor::SetMaxMillisecondsPerFrame(1e-9);
  Step();
  EXPECT_EQ(trace, "abc");
}

TEST_F(ActionProcessorTest, AProducerWaitsForRoomUntilItIsCancelledOrTheDispatcherGoes) {
  Fill();
  auto waiting = DispatchFromAnotherThread();
  StepUntil([&] { return trace == "w"; });
  EXPECT_TRUE(waiting.get());

  Fill();
  std::stop_source stop;
  waiting = DispatchFromAnotherThread(stop.get_token());
  stop.request_stop();
  // The cancelled producer has queued nothing and the queue is still full, so the next one waits
  // without another Fill.
  EXPECT_FALSE(waiting.get());

  waiting = DispatchFromAnotherThread();
  processor->SetEnabled(false);  // No drain makes room from here on.
  ActionProcessor::DestroyInstance();
  Step();
  EXPECT_FALSE(waiting.get());
  // Only the queued callbacks count as cancelled, not the two producers that gave up waiting.
  EXPECT_EQ(processor->TotalCancelledCount(), 255);
}

TEST_F(ActionProcessorTest, RoutinesStartAFrameLateAndStopWithClear) {
  processor->dispatchRoutine([&] {
    // The pointer is a parameter because the coroutine keeps a copy of it. A capture would be gone
    // with the lambda object before the routine first runs.
    return [](std::string* trace) -> Routine {
      while (true) {
        *trace += 'r';
        co_yield nullptr;
      }
    }(&trace);
  });
  // This frame only takes the routine from the queue. Its body runs in each of the next two, which
  // gives rr.
  Step();
  EXPECT_EQ(trace, "");
  Step(2);
  processor->dispatchAsync(Mark('x'));
  // Drops x and ends the routine, but the queue goes on accepting: a still runs.
  processor->Clear();
  processor->dispatchAsync(Mark('a'));
  Step(2);
  EXPECT_EQ(trace, "rra");
}

TEST_F(ActionProcessorTest, DisposingInsideACallbackDropsTheRestWhoseDestructorsMayDispatch) {
  processor->dispatchAsync([&] { processor->Dispose(); });
  // The callback owns an object that dispatches when it is destroyed, which happens while the
  // queue is being emptied. That dispatch must be refused, and the callback itself must not run.
  processor->dispatchAsync([&, farewell = std::make_shared<Disposable>([&] {
                                 trace += processor->TryDispatch(Mark('x')) ? "accepted" : "refused";
                               })] { trace += 'x'; });
  Step();
  EXPECT_EQ(trace, "refused");
  EXPECT_FALSE(processor);
  // The reference is false by now, but the counters can still be read. The callback that was
  // running is not counted as cancelled.
  EXPECT_EQ(processor->TotalCancelledCount(), 1);
}

}  // namespace
}  // namespace Assets::AOTScript
