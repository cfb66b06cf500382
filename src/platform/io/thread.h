#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace Ovra {

// A named background thread. Nobody has to join it: it runs on when its handles are dropped, and quitting asks it to
// stop and waits for it. So its body must own all that it touches. Copies mean the same thread. Any thread.
class Thread {
 public:
  using Body = std::function<void(const std::stop_token&)>;

  // An error that escapes `body` goes to the engine log. Throws if the system has no thread to give, and
  // InvalidOperationError while the application is quitting.
  static Thread Start(std::string name, Body body);

  void RequestStop() const;

  // These wait until the body has returned and released what it captured.
  void WaitForEnd() const;
  void WaitForEnd(std::chrono::steady_clock::time_point deadline) const;

 private:
  struct State;

  explicit Thread(std::shared_ptr<State> state) : _state(std::move(state)) {}

  std::shared_ptr<State> _state;
};

}  // namespace Ovra
