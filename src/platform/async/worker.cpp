#include "platform/async/worker.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/async/main_thread.h"
#include "platform/base/error.h"
#include "platform/base/immortal.h"
#include "platform/base/mutex.h"

namespace Ovra::Detail {
namespace {

// A job that waits for a thread, and the task that it ends.
struct Job {
  std::shared_ptr<TaskState> state;
  std::function<void()> work;
  AtQuit atQuit;
};

std::exception_ptr Run(const std::function<void()>& work) {
  try {
    work();
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

// On the thread that runs it.
void Begin(Job job) {
  const bool dropped = job.atQuit == AtQuit::Cancellable && TaskState::IsQuitting();
  job.state->StoreError(dropped ? std::make_exception_ptr(CancelledError()) : Run(job.work));
  MainThread::Post([state = std::move(job.state)] { state->Publish(); });
}

// For a job withdrawn before it began. Its waiter resumes inside this call on the main thread, and in the next frame
// elsewhere or if `later`: never inside the wait that posts the job.
void EndAsCancelled(Job job, bool later) {
  job.state->StoreError(std::make_exception_ptr(CancelledError()));
  if (later) {
    MainThread::Post([state = std::move(job.state)] { state->Publish(); });
  } else {
    job.state->Publish();
  }
}

// Where a job waits: the first band first, then the most urgent, then the earliest.
struct Place {
  JobBand band;
  std::uint32_t priority;
  std::uint64_t order;

  bool operator<(const Place& other) const {
    if (band != other.band) return band < other.band;
    return priority != other.priority ? priority > other.priority : order < other.order;
  }
};

struct WithdrawOnStop {
  Place place;
  void operator()() const;
};

struct Queued {
  Job job;
  std::unique_ptr<std::stop_callback<WithdrawOnStop>> onStop;
};

// Not Asio's own pool, whose constructor hangs when the system grants only some of its threads. Each job posts one
// handler, which begins whatever job waits first in the queue by then, or none if the queue is empty because jobs were
// withdrawn: so the threads run the jobs in the order of the queue, and joining them runs every job that waits.
struct Workers {
  const std::size_t wanted = std::clamp(std::thread::hardware_concurrency(), 2U, 4U);
  asio::io_context handlers;
  Mutex mutex;
  asio::executor_work_guard<asio::io_context::executor_type> open OVRA_GUARDED_BY(mutex){handlers.get_executor()};
  std::vector<std::jthread> threads OVRA_GUARDED_BY(mutex);  // Started by the first job.
  std::map<Place, Queued> queue OVRA_GUARDED_BY(mutex);
  std::uint64_t lastOrder OVRA_GUARDED_BY(mutex) = 0;

  // Gives the job back, untouched, once the threads are joined.
  bool TryPost(Job& job, const JobOptions& options) {
    Place place{options.band, options.priority, 0};
    std::unique_ptr<std::stop_callback<WithdrawOnStop>> onStop;
    {
      Lock lock(mutex);
      if (!open.owns_work()) return false;
      try {
        while (threads.size() < wanted) threads.emplace_back([this] { handlers.run(); });
      } catch (const std::system_error&) {
        if (threads.empty()) throw;
      }
      place.order = ++lastOrder;
    }
    // Registered before the job is queued, since a worker may begin it, and so drop `onStop`, as soon as it is. A stop
    // requested before then finds nothing to withdraw, and is seen below.
    if (options.stop.stop_possible()) {
      onStop = std::make_unique<std::stop_callback<WithdrawOnStop>>(options.stop, WithdrawOnStop{place});
    }
    {
      Lock lock(mutex);
      if (!open.owns_work()) return false;  // Joined meanwhile.
      queue.emplace(place, Queued{std::move(job), std::move(onStop)});
      asio::post(handlers, [this] { BeginMostUrgent(); });
    }
    if (options.stop.stop_requested()) {
      if (std::optional<Job> withdrawn = TakeBack(place)) EndAsCancelled(std::move(*withdrawn), /*later=*/true);
    }
    return true;
  }

  void BeginMostUrgent() {
    std::optional<Queued> next;
    {
      Lock lock(mutex);
      if (queue.empty()) return;
      next = std::move(queue.extract(queue.begin()).mapped());
    }
    // Outside the lock: this waits for a stop that is withdrawing it on another thread, which then finds nothing.
    next->onStop.reset();
    Begin(std::move(next->job));
  }

  // The job at `place`, unless it has begun.
  std::optional<Job> TakeBack(Place place) {
    std::optional<Queued> queued;
    {
      Lock lock(mutex);
      auto node = queue.extract(place);
      if (node.empty()) return std::nullopt;
      queued = std::move(node.mapped());
    }
    return std::move(queued->job);  // Its `onStop` may be the caller: destroying it there is allowed.
  }
};

Workers& TheWorkers() {
  static auto& workers = MakeImmortal<Workers>();
  return workers;
}

void WithdrawOnStop::operator()() const {
  if (std::optional<Job> withdrawn = TheWorkers().TakeBack(place)) EndAsCancelled(std::move(*withdrawn), false);
}

}  // namespace

void StartWorkerJob(std::shared_ptr<TaskState> state, std::function<void()> work, JobOptions options) try {
  Job job{state, std::move(work), options.atQuit};
  if (TheWorkers().TryPost(job, options)) return;
  if (options.stop.stop_requested()) return EndAsCancelled(std::move(job), /*later=*/true);
  Begin(std::move(job));
} catch (...) {
  // Not thrown: the waiter is registered already, and only the end of `state` takes it off again.
  MainThread::Post([state, error = std::current_exception()] { state->TryFail(error); });
}

std::size_t WorkerCount() { return TheWorkers().wanted; }

void JoinWorkers() {
  Workers& workers = TheWorkers();
  std::vector<std::jthread> threads;  // Joined outside the lock.
  Lock lock(workers.mutex);
  workers.open.reset();
  threads.swap(workers.threads);
}

}  // namespace Ovra::Detail

namespace Ovra {

void PostToWorker(std::function<void()> job) {
  const auto state = std::make_shared<Detail::TaskState>(Detail::TaskState::WaitAtQuit::Kept);
  state->MarkHandedOut();  // So that a failure which nobody sees is logged.
  Detail::StartWorkerJob(state, std::move(job), {});
}

}  // namespace Ovra
