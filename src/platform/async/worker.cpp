#include "platform/async/worker.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/async/main_thread.h"
#include "platform/base/error.h"
#include "platform/base/mutex.h"

namespace Ovra::Detail {
namespace {

struct Workers {
  Mutex mutex;
  std::unique_ptr<asio::thread_pool> pool OVRA_GUARDED_BY(mutex);  // Started by the first job.
  std::atomic<bool> closed = false;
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

void StartWorkerJob(std::shared_ptr<TaskState> state, std::function<void()> job) {
  Workers& workers = TheWorkers();
  Lock lock(workers.mutex);
  if (workers.closed) {
    return MainThread::Post([state] { state->TryFail(std::make_exception_ptr(CancelledError())); });
  }
  if (!workers.pool) {
    workers.pool = std::make_unique<asio::thread_pool>(std::clamp(std::thread::hardware_concurrency(), 2U, 4U));
  }
  asio::post(*workers.pool, [state = std::move(state), job = std::move(job)]() mutable {
    state->StoreError(Run(job));
    MainThread::Post([state = std::move(state)] { state->Publish(); });
  });
}

void JoinWorkers() {
  Workers& workers = TheWorkers();
  std::unique_ptr<asio::thread_pool> pool;
  {
    Lock lock(workers.mutex);
    workers.closed = true;
    pool = std::move(workers.pool);
  }
  if (pool) pool->join();
}

}  // namespace Ovra::Detail
