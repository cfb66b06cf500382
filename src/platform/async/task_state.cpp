/*
 * Connects the end of a task with the coroutines suspended on it. `AddWaiter` files a waiter in
 * one process-wide table, and publishing takes the task's entry out and resumes its waiters, on
 * the main thread only. The table's lock is never held while a coroutine is resumed or destroyed,
 * because either may reach the table again. Quitting walks the same table to cancel or destroy
 * what still waits.
 */
#include "platform/async/task_state.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/async/main_thread.h"
#include "platform/base/error.h"
#include "platform/base/immortal.h"
#include "platform/base/mutex.h"

namespace Ovra::Detail {

namespace {

std::atomic<bool> quitting = false;

}  // namespace

std::uint64_t Birth::Next() {
  static std::atomic<std::uint64_t> count = 0;
  return ++count;
}

// Every suspended coroutine of the process, by the task it waits for, oldest first. Quitting finds them here.
struct TaskState::Waits {
  struct Entry {
    std::shared_ptr<TaskState> task;
    std::vector<Waiter> waiters;
  };

  Mutex mutex;
  std::map<std::uint64_t, Entry> entries OVRA_GUARDED_BY(mutex);
  std::uint64_t lastId OVRA_GUARDED_BY(mutex) = 0;

  static Waits& All() {
    static auto& waits = MakeImmortal<Waits>();
    return waits;
  }

  std::vector<std::shared_ptr<TaskState>> Tasks() {
    Lock lock(mutex);
    std::vector<std::shared_ptr<TaskState>> tasks;
    for (const auto& [id, entry] : entries) tasks.push_back(entry.task);
    return tasks;
  }

  Entry Take(const TaskState& task) {
    Lock lock(mutex);
    // Ids start at 1, so a task that never had a waiter finds no entry here.
    auto node = entries.extract(task._waitId);
    return node ? std::move(node.mapped()) : Entry{};
  }
};

TaskState::~TaskState() {
  if (_error && _handedOut && !_observed && !IsCancellation(_error)) MainThread::UnobservedFailure().Raise(_error);
}

std::coroutine_handle<> TaskState::PublishAndHandOver() {
  {
    // `AddWaiter` checks `_done` under this same lock: a waiter is either in the table by now or
    // turned away, never left behind.
    Lock lock(Waits::All().mutex);
    _done = true;
    if (_waitId == 0) return std::noop_coroutine();
  }
  if (MainThread::IsCurrent()) return ResumeAllButLastWaiter();
  MainThread::Post([self = shared_from_this()] { self->ResumeAllButLastWaiter().resume(); });
  return std::noop_coroutine();
}

bool TaskState::TryFail(std::exception_ptr error) {
  if (!Claim()) return false;
  StoreError(std::move(error));
  Publish();
  return true;
}

bool TaskState::AddWaiter(Waiter waiter) {
  Waits& waits = Waits::All();
  Lock lock(waits.mutex);
  if (_done) return false;
  if (_waitId == 0) _waitId = ++waits.lastId;
  Waits::Entry& entry = waits.entries[_waitId];
  // The table keeps the task alive while it is waited for.
  entry.task = shared_from_this();
  entry.waiters.push_back(waiter);
  return true;
}

void TaskState::ThrowUnlessSucceeded() {
  if (!_done) throw InvalidOperationError("The task has not ended yet.");
  if (!_error) return;
  _observed = true;
  std::rethrow_exception(_error);
}

std::coroutine_handle<> TaskState::ResumeAllButLastWaiter() {
  const Waits::Entry entry = Waits::All().Take(*this);
  std::coroutine_handle<> last = std::noop_coroutine();
  // Runs one behind: with waiters A, B and C it resumes the no-op, A and B, and returns C.
  for (const Waiter& waiter : entry.waiters) std::exchange(last, waiter.frame).resume();
  return last;
}

void TaskState::BeginQuitting() { quitting = true; }
bool TaskState::IsQuitting() { return quitting; }

void TaskState::CancelAllWaits() {
  // Goes through a copy, since a cancelled waiter resumes here and may begin new waits, which this
  // pass leaves alone.
  for (const auto& task : Waits::All().Tasks()) {
    if (task->_waitAtQuit == WaitAtQuit::Cancelled) task->TryFail(std::make_exception_ptr(CancelledError()));
  }
}

void TaskState::AbandonAllWaits() {
  const auto tasks = Waits::All().Tasks();
  std::vector<Waiter> waiters;  // All are taken first, so that no destructor can resume one.
  for (const auto& task : tasks) std::ranges::copy(Waits::All().Take(*task).waiters, std::back_inserter(waiters));
  // Births 3, 7 and 0 are destroyed as 7, 3, 0, so a frame goes before those whose locals it may
  // borrow.
  std::ranges::sort(waiters, std::greater(), &Waiter::birth);
  for (const Waiter& waiter : waiters) waiter.frame.destroy();
}

}  // namespace Ovra::Detail
