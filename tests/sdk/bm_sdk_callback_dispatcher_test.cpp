/*
 * Tests the queue that brings SDK callbacks from other threads into the frames of the main thread.
 * The tests enqueue closures that record when they ran, step or pause the engine, and compare the
 * order.
 */
#include "sdk/bm_sdk_callback_dispatcher.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "platform/engine/scene_object.h"
#include "support/engine_test.h"

namespace Assets::AOTScript::SDK::Brenmoor {
namespace {

using namespace Ovra;
using namespace ::testing;
using Dispatcher = BmSdkCallbackDispatcher;

class SdkDispatcher : public Testing::EngineTest {
 protected:
  void Enqueue(int number) {
    Dispatcher::Enqueue([this, number] { ran.push_back(number); });
  }

  std::vector<int> ran;
};

TEST_F(SdkDispatcher, RunsAtMost64AFrameInOrderAndSurvivesAFailure) {
  Dispatcher::EnsureInstalled();
  // A second call must change nothing, or two dispatchers would share the queue and break the
  // limit.
  Dispatcher::EnsureInstalled();
  Dispatcher::Enqueue(nullptr);
  Dispatcher::Enqueue([&] {
    Enqueue(100);
    throw IoError("broken");
  });
  for (int i = 1; i < 100; ++i) Enqueue(i);
  EXPECT_THAT(ran, IsEmpty());
  Step();
  // The frame ran 64 callbacks: the failing one, which adds no number, and 1 to 63. The next runs
  // 64 to 99 and then 100, which was queued from inside the first callback and so comes last.
  EXPECT_THAT(ran, SizeIs(63));
  Step();
  EXPECT_THAT(ran, SizeIs(100));
  EXPECT_TRUE(std::ranges::is_sorted(ran));
  EXPECT_THAT(log.Lines(), ElementsAre(StartsWith("E [BmSdk] [BmSdk] 派发 SDK 回调异常：IoError: broken\n")));
}

TEST_F(SdkDispatcher, HoldsCallbacksWhilePausedAndForTwoFramesOnResuming) {
  Dispatcher::EnsureInstalled();
  Enqueue(1);
  Engine::SetPaused(true);
  Step(5);
  Enqueue(2);
  Engine::SetPaused(false);
  Step(2);
  EXPECT_THAT(ran, IsEmpty());
  Step();
  EXPECT_THAT(ran, ElementsAre(1, 2));
}

TEST_F(SdkDispatcher, WithoutOneCallbacksRunAtOnceAndTheNextTakesOverTheQueue) {
  Enqueue(1);
  Dispatcher::EnsureInstalled();
  Enqueue(3);
  // Keeps 3 in the queue until the dispatcher is destroyed.
  Engine::SetPaused(true);
  Step();
  const auto object = SceneObject::Find("BmSdkCallbackDispatcher");
  EXPECT_TRUE(object->IsPersistent());
  object->DestroyNow();
  // With no dispatcher this runs on the new thread itself; the join makes `ran` ready to read.
  std::thread([&] { Enqueue(2); }).join();
  EXPECT_THAT(ran, ElementsAre(1, 2));

  Dispatcher::EnsureInstalled();
  Step();
  EXPECT_THAT(ran, ElementsAre(1, 2, 3));
}

TEST_F(SdkDispatcher, KeepsEachThreadsOrderAndRunsNothingOnThemWhileQuitting) {
  Dispatcher::EnsureInstalled();
  std::array<int, 4> next{};
  std::vector<std::jthread> threads;
  for (int& expected : next) {
    threads.emplace_back([&expected](const std::stop_token& stop) {
      for (int i = 0; !stop.stop_requested(); ++i) {
        // The callbacks alone change `expected`, and they run on the main thread, so a plain int
        // is enough.
        Dispatcher::Enqueue([&expected, i] { EXPECT_EQ(i, expected++); });
        std::this_thread::sleep_for(std::chrono::microseconds(50));  // Or the queue outgrows the frames.
      }
      // Reached when `threads` is destroyed, after Quit.
      Dispatcher::Enqueue([] { ADD_FAILURE() << "Ran after quitting."; });
    });
  }
  StepUntil([&] { return std::ranges::min(next) > 200; });
  Engine::Quit();
}

}  // namespace
}  // namespace Assets::AOTScript::SDK::Brenmoor
