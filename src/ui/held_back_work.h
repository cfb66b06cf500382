#pragma once

#include <concepts>
#include <deque>
#include <functional>
#include <utility>

#include "platform/base/scope_exit.h"

namespace Assets::AOTScript {

// The rule of an owner whose subscribers must hear of its changes in order: work asked for while one of its notices is
// told waits until every subscriber has heard that notice, and is then done in the order asked, by the outermost
// notice in a loop. So a later request wins however deeply the notices nest, and a chain of work that asks for more
// leaves the stack flat. The owner keeps one for all its notices. Main thread only.
class HeldBackWork {
 public:
  // While a notice is told, or what it held back is done, keeps `work` at the end of the line and gives true. Otherwise
  // false: the caller does it now.
  bool HoldBack(std::function<void()> work);

  // Tells a notice through `raise`. Unless this is inside another notice, it then does the work held back meanwhile,
  // also that which that work asks for, even if `raise` throws. Nobody waits for held-back work, so its errors go to
  // the engine log.
  template <std::invocable Raise>
  void Tell(Raise&& raise) {
    if (_telling) return std::forward<Raise>(raise)();  // The notice further out works the line.
    _telling = true;
    const Ovra::ScopeExit thenTheHeldBack([this] { WorkTheLine(); });
    std::forward<Raise>(raise)();
  }

 private:
  void WorkTheLine() noexcept;

  bool _telling = false;
  std::deque<std::function<void()>> _line;  // In the order asked.
};

}  // namespace Assets::AOTScript
