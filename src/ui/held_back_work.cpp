#include "ui/held_back_work.h"

#include <exception>
#include <utility>

#include "platform/engine/engine_log.h"

namespace Assets::AOTScript {

bool HeldBackWork::HoldBack(std::function<void()> work) {
  if (_telling) _line.push_back(std::move(work));
  return _telling;
}

void HeldBackWork::WorkTheLine() noexcept {
  // In a loop, not nested: a piece of work runs until it first waits or ends, and what it asks for meanwhile, in its
  // notices or its steps, joins the end of the line.
  while (!_line.empty()) {
    const std::function<void()> work = std::move(_line.front());
    _line.pop_front();
    try {
      work();
    } catch (...) {
      Ovra::EngineLog::WriteException(std::current_exception());
    }
  }
  _telling = false;
}

}  // namespace Assets::AOTScript
