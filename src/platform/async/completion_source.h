#pragma once

#include <exception>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "platform/async/task.h"
#include "platform/base/error.h"

namespace Ovra {

// Ends a task by hand. The first outcome wins; later ones answer false. Copies mean the same task. Any thread.
//
// On the main thread the waiters resume inside the call, in order, so hold no lock and finish changing state first.
// From another thread they resume in the next frame.
template <class T = void>
class CompletionSource {
  using State = Detail::TypedTaskState<T>;

 public:
  Task<T> GetTask() const { return Task<T>(_state); }

  // Takes a T, or nothing if T is void.
  template <class... Value>
    requires(sizeof...(Value) == (std::is_void_v<T> ? 0 : 1))
  bool TrySetResult(Value&&... value) const {
    const auto state = _state;  // A waiter may destroy this source.
    if (!state->Claim()) return false;
    if constexpr (!std::is_void_v<T>) state->value.emplace(std::forward<Value>(value)...);
    state->Publish();
    return true;
  }

  bool TrySetError(std::exception_ptr error) const { return std::shared_ptr(_state)->TryFail(std::move(error)); }

  bool TrySetCancelled() const { return TrySetError(std::make_exception_ptr(CancelledError())); }

 private:
  std::shared_ptr<State> _state = std::make_shared<State>(State::WaitAtQuit::Cancelled);
};

// Waits for `task`, but ends with CancelledError as soon as `stop` is requested. The task itself runs on.
template <class T>
Task<T> WithCancellation(Task<T> task, std::stop_token stop) {
  const CompletionSource<> woken;
  const std::stop_callback onStop(stop, [woken] { woken.TrySetCancelled(); });
  [](Task<T> task, CompletionSource<> woken) -> Task<> {
    co_await task.Ended();
    woken.TrySetResult();
  }(task, woken)
                                                    .Forget();
  co_await woken.GetTask();
  co_return task.Result();
}

}  // namespace Ovra
