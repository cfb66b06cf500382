#include "platform/async/async_semaphore.h"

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

}  // namespace
}  // namespace Ovra::Testing
