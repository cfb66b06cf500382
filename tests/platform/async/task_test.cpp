#include "platform/async/task.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <latch>
#include <thread>

#include "platform/async/async_semaphore.h"
#include "platform/async/main_thread.h"
#include "platform/async/worker.h"
#include "platform/base/file.h"
#include "platform/base/scope_exit.h"
#include "platform/engine/waits.h"
#include "support/engine_test.h"

namespace Ovra::Testing {
namespace {

using namespace ::testing;
using Tasks = EngineTest;

Task<int> One() { co_return 1; }

Task<> Fail(std::string message) {
  throw IoError(message);
  co_return;
}

TEST_F(Tasks, AMillionFinishedAwaitsNeedNoStack) {
  const auto sum = []() -> Task<int> {
    int total = 0;
    for (int i = 0; i < 1'000'000; ++i) total += co_await One();
    co_return total;
  };
  EXPECT_EQ(sum().Result(), 1'000'000);
}

TEST_F(Tasks, ALongChainOfTasksEndsWithoutStack) {
  const auto after = [](Task<int> previous) -> Task<int> { co_return co_await previous + 1; };
  const CompletionSource<int> first;
  Task<int> last = first.GetTask();
  for (int i = 0; i < 100'000; ++i) last = after(last);
  first.TrySetResult(0);
  EXPECT_EQ(last.Result(), 100'000);
}

TEST_F(Tasks, WaitersResumeInlineInOrderAndTheFirstOutcomeWins) {
  const CompletionSource<std::string> source;
  std::string order;
  const auto wait = [](Task<std::string> task, char name, std::string* order) -> Task<> {
    const std::string value = co_await task;
    *order += name + value;
  };
  wait(source.GetTask(), 'a', &order).Forget();
  wait(source.GetTask(), 'b', &order).Forget();
  EXPECT_TRUE(source.TrySetResult("1"));
  EXPECT_FALSE(source.TrySetCancelled());
  wait(source.GetTask(), 'c', &order).Forget();
  EXPECT_EQ(order, "a1b1c1");
}

TEST_F(Tasks, OnlyAFailureNobodySawIsLogged) {
  EXPECT_THROW(Fail("seen").Result(), IoError);
  Fail("unseen").Forget();
  std::stop_source stop;
  stop.request_stop();
  NextFrame(stop.get_token()).Forget();
  EXPECT_THAT(log.Lines(), ElementsAre("X IoError: unseen"));
}

TEST_F(Tasks, AWaitEndedFromAnotherThreadResumesOnTheMainThread) {
  const auto resumesOnMain = [](Task<> wait) -> Task<bool> {
    co_await wait.Ended();
    co_return MainThread::IsCurrent();
  };
  const CompletionSource<> completed, abandoned;
  std::stop_source stop;
  const Task<> cancelled = WithCancellation(abandoned.GetTask(), stop.get_token());
  const std::array waiters{resumesOnMain(completed.GetTask()), resumesOnMain(cancelled)};
  std::jthread([&] {
    completed.TrySetResult();
    stop.request_stop();
  }).join();
  for (const auto& waiter : waiters) EXPECT_TRUE(Await(waiter));
  EXPECT_THROW(cancelled.Result(), CancelledError);
}

TEST_F(Tasks, AWorkerHandsBackItsResultOrItsError) {
  const auto run = [](bool fail) -> Task<bool> {
    const auto jobOnMain = co_await RunOnWorker([&] {
      if (fail) throw IoError("no");
      return std::make_unique<bool>(MainThread::IsCurrent());
    });
    co_return !*jobOnMain && MainThread::IsCurrent();
  };
  EXPECT_TRUE(Await(run(false)));
  EXPECT_ERROR(Await(run(true)), IoError, "no");
}

// Lets the process start `count` more threads, by leaving it no address space for a further stack.
[[nodiscard]] Disposable LimitNewThreads(rlim_t count) {
  constexpr rlim_t StackSize = 256 << 20;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, StackSize);
  pthread_setattr_default_np(&attributes);

  rlimit old{};
  getrlimit(RLIMIT_AS, &old);
  const rlim_t inUse = std::stoull(ReadTextFile("/proc/self/statm")) * getpagesize();
  const rlimit tight{inUse + count * StackSize + StackSize / 2, old.rlim_max};
  setrlimit(RLIMIT_AS, &tight);
  return Disposable([old] { setrlimit(RLIMIT_AS, &old); });
}

TEST_F(Tasks, AJobFailsWithoutAnyThreadAndMakesDoWithOne) {
  const auto run = []() -> Task<int> { co_return co_await RunOnWorker([] { return 1; }); };
  {
    const Disposable limit = LimitNewThreads(0);
    EXPECT_THROW(Await(run()), std::system_error);
  }
  const Disposable limit = LimitNewThreads(1);
  EXPECT_EQ(Await(run()), 1);
}

TEST_F(Tasks, ASemaphoreServesALongQueueInOrderAndSkipsTheCancelled) {
  AsyncSemaphore semaphore(0);
  std::vector<int> served;
  const auto use = [](AsyncSemaphore* semaphore, int id, std::stop_token stop, std::vector<int>* served) -> Task<> {
    co_await semaphore->WaitAsync(stop);
    served->push_back(id);
    semaphore->Release();
  };
  std::stop_source stop;
  const Task<> cancelled = use(&semaphore, -1, stop.get_token(), &served);
  for (int id = 0; id < 20'000; ++id) use(&semaphore, id, {}, &served).Forget();
  stop.request_stop();
  semaphore.Release();
  EXPECT_THROW(cancelled.Result(), CancelledError);
  EXPECT_EQ(served.size(), 20'000U);
  EXPECT_TRUE(std::ranges::is_sorted(served));
  EXPECT_TRUE(semaphore.WaitAsync().IsDone());
  EXPECT_FALSE(semaphore.WaitAsync().IsDone());
}

TEST_F(Tasks, ASemaphoreOffersAFreedPlaceOnTheThreadThatFreesIt) {
  AsyncSemaphore semaphore(1);
  std::vector<std::pair<char, std::thread::id>> offers;
  const auto offer = [&](char name, bool take) {
    return [&, name, take] {
      offers.emplace_back(name, std::this_thread::get_id());
      return take;
    };
  };
  semaphore.WhenFree(offer('a', true));
  semaphore.WhenFree(offer('b', true));
  semaphore.WhenFree(offer('c', false), 5);  // Asks first, and lets the place go.
  std::thread releaser([&] { semaphore.Release(); });
  const std::thread::id other = releaser.get_id();
  releaser.join();
  EXPECT_THAT(offers, ElementsAre(Pair('a', std::this_thread::get_id()), Pair('c', other), Pair('b', other)));
  EXPECT_FALSE(semaphore.WaitAsync().IsDone());
}

TEST_F(Tasks, AWaiterForAPlaceMayMoveUpOrDownTheLineOrLeaveIt) {
  AsyncSemaphore semaphore(0);
  std::string offers;
  const auto offer = [&](char name) {
    return [&, name] {
      offers += name;
      return true;
    };
  };
  const AsyncSemaphore::Ticket a = semaphore.WhenFree(offer('a'));
  const AsyncSemaphore::Ticket b = semaphore.WhenFree(offer('b'));
  const AsyncSemaphore::Ticket c = semaphore.WhenFree(offer('c'), 1);
  const AsyncSemaphore::Ticket d = semaphore.WhenFree(offer('d'));
  EXPECT_TRUE(b.Move(5));
  EXPECT_TRUE(c.Move(0)) << "Down, behind those that came before it.";
  EXPECT_TRUE(d.Leave());
  for (int i = 0; i < 4; ++i) semaphore.Release();
  EXPECT_EQ(offers, "bac");
  EXPECT_FALSE(a.Leave() || d.Leave() || c.Move(9));
  EXPECT_FALSE(semaphore.WhenFree(offer('e')).Leave());
  EXPECT_EQ(offers, "bace") << "A free place is offered at once.";
}

TEST_F(Tasks, QuittingEndsEveryWaitRunsEveryJobButThoseThatMayBeDroppedAndFreesEveryFrame) {
  using Token = std::shared_ptr<int>;
  const auto token = std::make_shared<int>();
  const auto forEver = [](Token) -> Task<> { co_await CompletionSource<>().GetTask(); };
  const auto stubborn = [](Token) -> Task<> {
    while (true) co_await NextFrame().Ended();
  };
  const auto borrowing = [](Token, std::latch* started) -> Task<> {
    std::string local(100, 'x');
    co_await RunOnWorker([&] {
      if (started) started->count_down();
      while (!Application::IsQuitting()) std::this_thread::yield();
      local.assign(200, 'y');
    });
  };
  const auto droppable = [](Token, std::atomic<bool>* ran) -> Task<> {
    co_await RunOnWorker([ran] { *ran = true; }, AtQuit::Cancellable);
  };
  std::latch started(1);
  const Task<> waiting = forEver(token);
  const Task<> working = borrowing(token, &started);
  stubborn(token).Forget();
  for (int i = 0; i < 20; ++i) borrowing(token, nullptr).Forget();
  std::atomic<bool> ran = false;
  const Task<> dropped = droppable(token, &ran);  // Behind jobs that hold every worker until quitting.
  started.wait();

  Engine::Quit();
  EXPECT_THROW(waiting.Result(), CancelledError);
  EXPECT_NO_THROW(working.Result());
  EXPECT_THROW(dropped.Result(), CancelledError);
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_THAT(log.Lines(), IsEmpty());
}

// Waits through every cancellation, at the bottom of `depth` coroutines that each lend it a local.
Task<> NestStubbornly(int depth, std::string* outer) {
  std::string local = std::to_string(depth);
  const ScopeExit report([&] { *outer += local; });
  if (depth > 0) co_return co_await NestStubbornly(depth - 1, &local);
  while (!local.empty()) co_await NextFrame().Ended();
}

TEST_F(Tasks, QuittingDestroysInnerCoroutinesBeforeTheOuterOnes) {
  std::string unwound;
  NestStubbornly(3, &unwound).Forget();
  Engine::Quit();
  EXPECT_EQ(unwound, "3210");
}

}  // namespace
}  // namespace Ovra::Testing
