#pragma once

#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace Ovra {

class Component;

// A coroutine that a component runs across frames, and that stops with it: see `Component::StartRoutine`.
//
// `co_yield nullptr` goes on in the next frame. `co_yield pending`, for anything with `IsDone()`, goes on in the first
// later frame that finds it done. A stopped routine is not resumed: its locals are destroyed where it stands, right
// after `OnDestroy` if that is the reason. One that stops or destroys itself first runs on to its next yield. An error
// from the routine or from `IsDone` ends it, and goes to the engine log. Main thread only.
class [[nodiscard]] Routine {
 public:
  struct promise_type {
    std::function<bool()> ready = [] { return true; };

    Routine get_return_object() { return Routine(Frame::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    void await_transform(auto&&) = delete;

    std::suspend_always yield_value(std::nullptr_t) {
      ready = [] { return true; };
      return {};
    }

    template <class Pending>
    std::suspend_always yield_value(Pending pending) {
      ready = [pending] { return pending.IsDone(); };
      return {};
    }
  };

  Routine(Routine&& other) noexcept : _frame(std::exchange(other._frame, nullptr)) {}
  ~Routine() {
    if (_frame) _frame.destroy();
  }

 private:
  friend class RunningRoutine;
  using Frame = std::coroutine_handle<promise_type>;

  explicit Routine(Frame frame) : _frame(frame) {}

  Frame _frame;
};

// A routine that was started. Yield it to wait for its end. Copies mean the same routine.
class RunningRoutine {
 public:
  // Whether it has ended, failed or been stopped.
  bool IsDone() const;

 private:
  friend class Component;
  friend class Engine;
  struct State;

  RunningRoutine(Routine routine, Component& component);
  void Start() const;
  void ResumeIfReady() const;
  void Stop() const;
  static void ResumeAll();

  std::shared_ptr<State> _state;
};

}  // namespace Ovra
