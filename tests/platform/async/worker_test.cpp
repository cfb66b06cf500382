#include "platform/async/worker.h"

#include <atomic>
#include <functional>
#include <limits>
#include <semaphore>
#include <tuple>

#include "platform/base/mutex.h"
#include "support/engine_test.h"

namespace Ovra::Testing {
namespace {

using namespace ::testing;

// Keeps every worker thread busy until the test lets the jobs that hold them go, one at a time.
class Workers : public EngineTest {
 protected:
  void HoldEveryThread() {
    for (std::size_t i = 0; i < Detail::WorkerCount(); ++i) holders.push_back(Hold(&held, &holding));
    StepUntil([&] { return holding == static_cast<int>(Detail::WorkerCount()); });
  }

  // The one thread that it frees runs what waits, one job after the other, in the order of the queue.
  void LetOneThreadGo() { held.release(); }

  void TearDown() override {
    held.release(static_cast<std::ptrdiff_t>(holders.size()));
    EngineTest::TearDown();
  }

  static Task<> Hold(std::counting_semaphore<>* held, std::atomic<int>* holding) {
    co_await RunOnWorker(
        [=] {
          ++*holding;
          held->acquire();
        },
        {.priority = std::numeric_limits<std::uint32_t>::max()});
  }

  // Posts a job that notes `name` when it begins.
  Task<> Note(char name, JobOptions options) {
    co_await RunOnWorker([this, name] { begun.With([&](std::string& names) { names += name; }); }, std::move(options));
  }

  std::counting_semaphore<> held{0};
  std::atomic<int> holding = 0;
  std::vector<Task<>> holders;
  Synchronized<std::string> begun;
};

TEST_F(Workers, JobsBeginByBandThenByPriorityAndThoseOfOnePriorityInTheOrderPosted) {
  HoldEveryThread();
  std::vector<Task<>> jobs;
  const JobBand decode = JobBand::Decode, work = JobBand::Work;
  for (auto [name, band, priority] : {std::tuple{'a', decode, 0U},
                                      {'b', work, 0U},
                                      {'c', decode, 5U},
                                      {'d', decode, 1U},
                                      {'e', work, 0U},
                                      {'f', decode, 5U},
                                      {'g', decode, 0U}}) {
    jobs.push_back(Note(name, {.band = band, .priority = priority}));
  }
  PostToWorker([this] { begun.With([](std::string& names) { names += 'h'; }); });
  LetOneThreadGo();
  StepUntil([&] { return begun.Get().size() == 8; });
  EXPECT_EQ(begun.Get(), "behcfdag");
}

// Decodes that each post the next, more urgent than any work, the way a stream of loads does. One of them posts the
// work, on the one thread that runs jobs, so that nothing begins meanwhile.
TEST_F(Workers, WorkBeginsBeforeAStreamOfUrgentDecodes) {
  HoldEveryThread();
  constexpr int length = 500;
  std::atomic<int> decoded = 0, postedAt = -1, begunAt = -1;
  std::function<void()> decodeAndPostTheNext = [&] {
    const int count = ++decoded;
    if (count == 10) {
      postedAt = count;
      PostToWorker([&] { begunAt = decoded.load(); });
    }
    if (count > 2 * length) return;
    Detail::StartWorkerJob(std::make_shared<Detail::TaskState>(Detail::TaskState::WaitAtQuit::Kept),
                           decodeAndPostTheNext, {.band = JobBand::Decode, .priority = 1});
  };
  for (int i = 0; i < 2; ++i) {
    Detail::StartWorkerJob(std::make_shared<Detail::TaskState>(Detail::TaskState::WaitAtQuit::Kept),
                           decodeAndPostTheNext, {.band = JobBand::Decode, .priority = 1});
  }
  LetOneThreadGo();
  StepUntil([&] { return begunAt >= 0 && decoded == 2 * length + 2; });
  EXPECT_EQ(begunAt, postedAt) << "Next, before any decode.";
}

TEST_F(Workers, AStoppedJobThatHasNotBegunLeavesTheQueueAtOnceAndOneThatHasBegunRunsToItsEnd) {
  HoldEveryThread();
  std::stop_source stop;
  const Task<> withdrawn = Note('w', {.stop = stop.get_token()});
  const Task<> kept = Note('k', {});
  stop.request_stop();
  EXPECT_TRUE(withdrawn.IsDone()) << "Inside the request, without a frame.";
  EXPECT_THROW(withdrawn.Result(), CancelledError);
  const Task<> late = Note('l', {.stop = stop.get_token()});

  // Stopped while it runs: its waiter resumes only after it, and with its result.
  std::stop_source running;
  std::binary_semaphore inJob{0}, finish{0};
  const auto borrow = [](std::stop_token stop, std::binary_semaphore* inJob,
                         std::binary_semaphore* finish) -> Task<int> {
    int local = 0;
    co_await RunOnWorker(
        [&] {
          inJob->release();
          finish->acquire();
          local = 7;
        },
        {.stop = std::move(stop)});
    co_return local;
  };
  LetOneThreadGo();
  const Task<int> begunJob = borrow(running.get_token(), &inJob, &finish);
  inJob.acquire();
  running.request_stop();
  Step(3);
  EXPECT_FALSE(begunJob.IsDone());
  finish.release();
  EXPECT_EQ(Await(begunJob), 7);

  EXPECT_NO_THROW(Await(kept));
  EXPECT_THROW(Await(late), CancelledError);
  EXPECT_EQ(begun.Get(), "k");
}

}  // namespace
}  // namespace Ovra::Testing
