#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/async/task.h"

namespace Ovra {

// What quitting does to a worker job that has not begun: one that is `Cancellable` is dropped, and ends with
// CancelledError; any other runs, since it may be saving a player's data.
enum class AtQuit { Cancellable, RunsToItsEnd };

// Which jobs a job waits behind. Every job of the first band begins before any of the second, so a stream of decodes
// for loads, however urgent, holds back no save, write or read.
enum class JobBand { Work, Decode };

// How a job waits for a worker thread. Jobs begin by band, then by priority, the highest first, and then in the order
// they were posted. Work is left at priority 0, so that it goes in the order posted and none waits without limit;
// decodes are ranked by the priority of their loads.
struct JobOptions {
  JobBand band = JobBand::Work;
  std::uint32_t priority = 0;
  // Once it is requested, a job that has not begun leaves the queue and ends with CancelledError: inside the request,
  // if that is on the main thread, or in the next frame if it was requested before the job was posted. One that has
  // begun runs to its end.
  std::stop_token stop;
  AtQuit atQuit = AtQuit::RunsToItsEnd;
};

namespace Detail {

// Runs `job`, then ends `state` with its outcome, or with the reason why it could not run.
void StartWorkerJob(std::shared_ptr<TaskState> state, std::function<void()> job, JobOptions options);

// How many threads run worker jobs, at the most. Any thread.
std::size_t WorkerCount();

// For quitting: waits for all jobs. Later ones run on the thread that starts them.
void JoinWorkers();

}  // namespace Detail

// Runs `job` on a worker thread, and waits for nothing: for freeing what is too large to free in a frame. What it
// throws goes to the engine log. Any thread.
void PostToWorker(std::function<void()> job);

// `co_await RunOnWorker(job)` runs `job` on a worker thread and resumes on the main thread with its result, moved, or
// its error. The waiter never resumes while the job runs, not even at quit, so the job may borrow the waiter's locals.
// Quitting runs every job, since one may be saving a player's data, but one that is `Cancellable` and has not begun:
// that one ends with CancelledError.
template <std::invocable Job>
class [[nodiscard]] RunOnWorker {
  using Result = std::invoke_result_t<Job&>;

 public:
  explicit RunOnWorker(Job job, AtQuit atQuit = AtQuit::RunsToItsEnd)
      : RunOnWorker(std::move(job), {.atQuit = atQuit}) {}
  RunOnWorker(Job job, JobOptions options) : _job(std::move(job)), _options(std::move(options)) {}

  bool await_ready() const { return false; }

  void await_suspend(Detail::Waiter waiter) {
    _state->AddWaiter(waiter);  // First, so that even the quickest job resumes it on the main thread.
    Detail::StartWorkerJob(
        _state,
        [this] {
          if constexpr (std::is_void_v<Result>) {
            _job();
          } else {
            _result.emplace(_job());
          }
        },
        _options);
  }

  Result await_resume() {
    _state->ThrowUnlessSucceeded();
    if constexpr (!std::is_void_v<Result>) return std::move(*_result);
  }

 private:
  Job _job;
  const JobOptions _options;
  std::shared_ptr<Detail::TaskState> _state = std::make_shared<Detail::TaskState>(Detail::TaskState::WaitAtQuit::Kept);
  std::optional<std::conditional_t<std::is_void_v<Result>, std::monostate, Result>> _result;
};

}  // namespace Ovra
