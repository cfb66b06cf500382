#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/async/task_state.h"

namespace Ovra {

// The result of a coroutine or a completion source. A cheap handle: copies mean the same task. Any thread.
//
// A coroutine starts at once and runs to its first real wait. After any real wait it is on the main thread. A task may
// be awaited many times, also after it has ended, and each waiter gets a copy of the result. A dropped task runs on,
// and a failure that nobody saw goes to the engine log. Quitting ends every wait with CancelledError.
//
// A coroutine takes its arguments by value, and a lambda that is a coroutine captures nothing. A member coroutine whose
// object may go away first keeps it: `const Ref self(this);`.
template <class T = void>
class [[nodiscard]] Task {
  using State = Detail::TypedTaskState<T>;

 public:
  class promise_type;

  explicit Task(std::shared_ptr<State> state) : _state(std::move(state)) { _state->MarkHandedOut(); }

  bool IsDone() const { return _state->IsDone(); }

  // The result of a task that has ended, or its failure, thrown.
  T Result() const {
    _state->ThrowUnlessSucceeded();
    if constexpr (!std::is_void_v<T>) return *_state->value;
  }

  // Says that the task is dropped on purpose.
  void Forget() const {}

  // Awaits the end without looking at the outcome.
  auto Ended() const {
    struct Awaiter : Task {
      void await_resume() const {}
    };
    return Awaiter{*this};
  }

  bool await_ready() const { return IsDone(); }
  bool await_suspend(Detail::Waiter waiter) const { return _state->AddWaiter(waiter); }
  T await_resume() const { return Result(); }

 private:
  std::shared_ptr<State> _state;
};

namespace Detail {

template <class T>
struct PromiseResult {
  std::shared_ptr<TypedTaskState<T>> state;
  void return_value(T value) { state->value.emplace(std::move(value)); }
};

template <>
struct PromiseResult<void> {
  std::shared_ptr<TypedTaskState<void>> state;
  void return_void() {}
};

}  // namespace Detail

template <class T>
class Task<T>::promise_type : public Detail::PromiseResult<T>, public Detail::Birth {
 public:
  promise_type() : Detail::PromiseResult<T>{std::make_shared<State>(State::WaitAtQuit::Kept)} {}

  Task get_return_object() { return Task(this->state); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  void unhandled_exception() { this->state->StoreError(std::current_exception()); }

  auto final_suspend() noexcept {
    // The frame goes first, so that waiters find the coroutine's arguments released as well as its locals. The last
    // waiter takes its place on the stack, so that a chain of tasks may be of any length.
    struct DestroyThenPublish : std::suspend_always {
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> frame) noexcept {
        const auto state = std::move(frame.promise().state);
        frame.destroy();
        return state->PublishAndHandOver();
      }
    };
    return DestroyThenPublish{};
  }
};

}  // namespace Ovra
