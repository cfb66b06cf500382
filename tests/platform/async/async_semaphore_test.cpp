#include "platform/async/async_semaphore.h"

#include <latch>
#include <thread>

#include "support/engine_test.h"
#include "support/heap.h"

namespace Ovra::Testing {
namespace {

using Semaphores = EngineTest;

TEST_F(Semaphores, AWaiterThatGivesUpLeavesTheLineAtOnceAndHoldsNothing) {
  AsyncSemaphore semaphore(1);
  ASSERT_TRUE(semaphore.WaitAsync().IsDone());
  const auto giveUp = [](AsyncSemaphore* semaphore) {
    std::stop_source stop;
    const Task<> wait = semaphore->WaitAsync(stop.get_token(), 1);
    stop.request_stop();
    EXPECT_THROW(wait.Result(), CancelledError);
  };
  giveUp(&semaphore);  // So that what lasts for every wait, such as the registry of waits, is there already.
  const std::size_t before = HeapInUse();
  for (int i = 0; i < 5'000; ++i) giveUp(&semaphore);
  EXPECT_LT(HeapInUse(), before + 8'192) << "Each would keep some hundred bytes.";

  const Task<> patient = semaphore.WaitAsync();
  semaphore.Release();
  EXPECT_TRUE(patient.IsDone());
  EXPECT_FALSE(semaphore.WaitAsync().IsDone());
}

TEST_F(Semaphores, AStopOrATicketThatOutlivesItsSemaphoreFindsTheLineEmpty) {
  auto semaphore = std::make_unique<AsyncSemaphore>(0);
  std::stop_source stop;
  const Task<> wait = semaphore->WaitAsync(stop.get_token());
  const auto kept = std::make_shared<int>();
  const AsyncSemaphore::Ticket ticket = semaphore->WhenFree([kept] { return true; });
  semaphore.reset();
  EXPECT_EQ(kept.use_count(), 1) << "Never offered, so destroyed with the semaphore.";
  EXPECT_FALSE(ticket.Move(3));
  EXPECT_FALSE(ticket.Leave());
  stop.request_stop();
  EXPECT_THROW(wait.Result(), CancelledError);
}

// Whichever comes first, the place is either taken by the waiter, which then holds it, or passed on: one place, never
// lost, never granted twice.
TEST_F(Semaphores, AStopRacingAReleaseNeitherLosesThePlaceNorGrantsItTwice) {
  for (int round = 0; round < 300; ++round) {
    AsyncSemaphore semaphore(1);
    ASSERT_TRUE(semaphore.WaitAsync().IsDone());
    std::stop_source stop;
    const Task<> wait = semaphore.WaitAsync(stop.get_token());
    std::latch start(2);
    {
      const std::jthread stopper([&] {
        start.arrive_and_wait();
        stop.request_stop();
      });
      const std::jthread releaser([&] {
        start.arrive_and_wait();
        semaphore.Release();
      });
    }
    try {
      Await(wait);
      semaphore.Release();
    } catch (const CancelledError&) {
    }
    int offered = 0;
    const auto take = [&] { return ++offered > 0; };
    EXPECT_FALSE(semaphore.WhenFree(take).Leave()) << "Free at once.";
    EXPECT_TRUE(semaphore.WhenFree(take).Leave()) << "Only one was free.";
    ASSERT_EQ(offered, 1);
  }
}

}  // namespace
}  // namespace Ovra::Testing
