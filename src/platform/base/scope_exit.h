#pragma once

#include <utility>

namespace Ovra {

// Runs an action when the scope ends, whichever way. The action must not throw.
template <class Action>
class ScopeExit {
 public:
  [[nodiscard]] explicit ScopeExit(Action action) : _action(std::move(action)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { _action(); }

 private:
  Action _action;
};

}  // namespace Ovra
