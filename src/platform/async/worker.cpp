#include "platform/async/worker.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/async/main_thread.h"
#include "platform/base/error.h"
#include "platform/base/mutex.h"

namespace Ovra::Detail {
namespace {

// Not Asio's own pool, whose constructor hangs when the system grants only some of its threads.
struct Workers {
  const std::size_t wanted = std::clamp(std::thread::hardware_concurrency(), 2U, 4U);
  asio::io_context jobs;
  Mutex mutex;
  asio::executor_work_guard<asio::io_context::executor_type> open OVRA_GUARDED_BY(mutex){jobs.get_executor()};
  std::vector<std::jthread> threads OVRA_GUARDED_BY(mutex);  // Started by the first job.
  std::atomic<bool> closed = false;

  void EnsureThreads() OVRA_REQUIRES(mutex) {
    try {
      while (threads.size() < wanted) threads.emplace_back([this] { jobs.run(); });
    } catch (const std::system_error&) {
      if (threads.empty()) throw;
    }
  }
};

Workers& TheWorkers() {
  static auto& workers = *new Workers;
  return workers;
}

std::exception_ptr Run(const std::function<void()>& job) {
  try {
    if (TheWorkers().closed) throw CancelledError();
    job();
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

}  // namespace

void StartWorkerJob(std::shared_ptr<TaskState> state, std::function<void()> job) try {
  Workers& workers = TheWorkers();
  Lock lock(workers.mutex);
  if (workers.closed) throw CancelledError();
  workers.EnsureThreads();
  asio::post(workers.jobs, [state, job = std::move(job)]() mutable {
    state->StoreError(Run(job));
    MainThread::Post([state = std::move(state)] { state->Publish(); });
  });
} catch (...) {
  // Not thrown: the waiter is registered already, and only the end of `state` takes it off again.
  MainThread::Post([state, error = std::current_exception()] { state->TryFail(error); });
}

void JoinWorkers() {
  Workers& workers = TheWorkers();
  std::vector<std::jthread> threads;  // Joined outside the lock.
  Lock lock(workers.mutex);
  workers.closed = true;
  workers.open.reset();
  threads.swap(workers.threads);
}

}  // namespace Ovra::Detail
