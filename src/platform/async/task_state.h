#pragma once

#include <atomic>
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace Ovra::Detail {

// When a coroutine began. It may borrow the locals of those that began earlier.
struct Birth {
  static std::uint64_t Next();
  const std::uint64_t birth = Next();
};

// A suspended coroutine. One that is no task counts as the oldest.
struct Waiter {
  template <class Promise>
  Waiter(std::coroutine_handle<Promise> frame) : frame(frame) {
    if constexpr (std::derived_from<Promise, Birth>) birth = frame.promise().birth;
  }

  std::coroutine_handle<> frame;
  std::uint64_t birth = 0;
};

// What a task, its producer and its waiters share: the outcome, and who waits for it. Any thread.
//
// A producer ends it in three moves: `Claim`, store the outcome, `Publish`.
class TaskState : public std::enable_shared_from_this<TaskState> {
 public:
  // Whether quitting cancels the waits for a task. A coroutine ends when the wait it is suspended in does, and a worker
  // may be using its waiter's locals, so only the waits for a task that is ended by hand are cancelled.
  enum class WaitAtQuit { Cancelled, Kept };

  explicit TaskState(WaitAtQuit waitAtQuit) : _waitAtQuit(waitAtQuit) {}

  // Reports a failure that was handed out in a task and never seen.
  ~TaskState();

  bool IsDone() const { return _done; }

  // True for the first caller only.
  bool Claim() { return !_claimed.exchange(true); }
  void StoreError(std::exception_ptr error) { _error = std::move(error); }

  // Ends the task and resumes its waiters on the main thread: inline if this is the main thread. The caller holds a
  // reference of its own, since a waiter may drop all others.
  void Publish() { PublishAndHandOver().resume(); }

  // The same, but leaves the last waiter to the caller. Without one, the result resumes nothing.
  std::coroutine_handle<> PublishAndHandOver();

  bool TryFail(std::exception_ptr error);

  // False if the task has ended: `waiter` must then go on by itself.
  bool AddWaiter(Waiter waiter);

  void MarkHandedOut() { _handedOut = true; }

  // Throws the failure, if there is one, and InvalidOperationError if the task has not ended.
  void ThrowUnlessSucceeded();

  // For quitting, at its start: from then on no worker job that is `Cancellable` begins, and no semaphore gives a turn.
  static void BeginQuitting();
  static bool IsQuitting();

  // For quitting: cancels what is waited for at this moment.
  static void CancelAllWaits();

  // For quitting, once no other thread runs: destroys the coroutines that still wait, without resuming them.
  // The youngest goes first, as on a stack.
  static void AbandonAllWaits();

 private:
  struct Waits;
  std::coroutine_handle<> ResumeAllButLastWaiter();

  const WaitAtQuit _waitAtQuit;
  std::atomic<bool> _claimed = false;
  std::atomic<bool> _done = false;
  std::atomic<bool> _handedOut = false;
  std::atomic<bool> _observed = false;
  std::exception_ptr _error;
  std::uint64_t _waitId = 0;  // Its key among the `Waits`, under their lock. 0 until the first waiter.
};

template <class T>
struct TypedTaskState : TaskState {
  using TaskState::TaskState;
  std::optional<T> value;
};

template <>
struct TypedTaskState<void> : TaskState {
  using TaskState::TaskState;
};

}  // namespace Ovra::Detail
