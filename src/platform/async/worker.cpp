#include "platform/async/worker.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/async/main_thread.h"
#include "platform/base/error.h"
#include "platform/base/immortal.h"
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

  // False once the threads are joined.
  bool TryPost(const std::function<void()>& work) {
    Lock lock(mutex);
    if (!open.owns_work()) return false;
    try {
      while (threads.size() < wanted) threads.emplace_back([this] { jobs.run(); });
    } catch (const std::system_error&) {
      if (threads.empty()) throw;
    }
    asio::post(jobs, work);
    return true;
  }
};

Workers& TheWorkers() {
  static auto& workers = MakeImmortal<Workers>();
  return workers;
}

std::exception_ptr Run(const std::function<void()>& job) {
  try {
    job();
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

}  // namespace

void StartWorkerJob(std::shared_ptr<TaskState> state, std::function<void()> job, AtQuit atQuit) try {
  auto work = [state, job = std::move(job), atQuit]() mutable {
    const bool dropped = atQuit == AtQuit::Cancellable && TaskState::IsQuitting();
    state->StoreError(dropped ? std::make_exception_ptr(CancelledError()) : Run(job));
    MainThread::Post([state = std::move(state)] { state->Publish(); });
  };
  if (!TheWorkers().TryPost(work)) work();
} catch (...) {
  // Not thrown: the waiter is registered already, and only the end of `state` takes it off again.
  MainThread::Post([state, error = std::current_exception()] { state->TryFail(error); });
}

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
  Detail::StartWorkerJob(state, std::move(job), AtQuit::RunsToItsEnd);
}

}  // namespace Ovra
