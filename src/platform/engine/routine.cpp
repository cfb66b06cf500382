#include "platform/engine/routine.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/immortal.h"
#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_log.h"

namespace Ovra {
namespace {

std::vector<RunningRoutine>& Scheduled() {
  static auto& routines = MakeImmortal<std::vector<RunningRoutine>>();
  return routines;
}

}  // namespace

struct RunningRoutine::State {
  std::optional<Routine> routine;
  std::weak_ptr<Object> component;
  std::int64_t lastFrame = 0;
  bool executing = false;
  bool stopped = false;
};

// Out to `ResumeIfReady`, which knows the component. The routine then counts as done.
void Routine::promise_type::unhandled_exception() { throw; }

RunningRoutine::RunningRoutine(Routine routine, Component& component)
    : _state(std::make_shared<State>(State{std::move(routine), component.weak_from_this()})) {}

bool RunningRoutine::IsDone() const { return _state->stopped; }

void RunningRoutine::Start() const {
  ResumeIfReady();
  if (!IsDone()) Scheduled().push_back(*this);
}

void RunningRoutine::ResumeIfReady() const {
  const auto component = _state->component.lock();  // The routine may destroy it, and go on using it.
  const Routine::Frame frame = _state->routine->_frame;
  _state->lastFrame = Time::FrameCount();
  _state->executing = true;
  try {
    if (frame.promise().ready() && !_state->stopped) {
      frame.promise().ready = nullptr;
      frame.resume();
    }
  } catch (...) {
    _state->stopped = true;
    EngineLog::WriteException(std::current_exception(), component.get());
  }
  _state->executing = false;
  if (frame.done() || _state->stopped) Stop();
}

void RunningRoutine::Stop() const {
  _state->stopped = true;
  // A routine that stops itself runs on to its next yield, and `ResumeIfReady` comes back here.
  if (!_state->executing) _state->routine.reset();
}

void RunningRoutine::ResumeAll() {
  for (const RunningRoutine& running : std::vector(Scheduled())) {
    if (!running.IsDone() && running._state->lastFrame < Time::FrameCount()) running.ResumeIfReady();
  }
  std::erase_if(Scheduled(), [](const RunningRoutine& running) { return running.IsDone(); });
}

}  // namespace Ovra
