#include "platform/engine/component.h"

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/engine/engine_log.h"
#include "platform/engine/scene_object.h"

namespace Ovra {
namespace {

// The components that have a frame step, in the order in which they began to run. One that stops stays listed until
// the end of the frame, so that the list never shifts under a step.
std::vector<Ref<Component>>& Listed(int step) {
  static auto& lists = MakeImmortal<std::array<std::vector<Ref<Component>>, 2>>();
  return lists[step];
}

}  // namespace

Component::Component() = default;
Component::~Component() = default;

const std::string& Component::Name() const { return _owner->Name(); }

void Component::SetName(std::string name) { _owner->SetName(std::move(name)); }

void Component::SetEnabled(bool enabled) {
  _enabled = enabled;
  if (_owner) Reconcile();
}

RunningRoutine Component::StartRoutine(Routine routine) {
  if (!IsAlive()) throw InvalidOperationError(Format("{} is destroyed and cannot start a routine.", ToString()));
  const RunningRoutine running(std::move(routine), *this);
  if (_routines.size() == _routines.capacity()) {  // Only now and then, or each start would cost as much as all.
    std::erase_if(_routines, [](const RunningRoutine& other) { return other.IsDone(); });
    _routines.reserve(2 * _routines.size());
  }
  _routines.push_back(running);
  running.Start();
  if (IsEnding()) running.Stop();
  return running;
}

void Component::StopAllRoutines() {
  for (const RunningRoutine& running : std::exchange(_routines, {})) running.Stop();
}

void Component::Reconcile() {
  const Ref self(this);
  const auto placed = [this] { return !IsEnding() && _owner->ActiveInHierarchy(); };
  if (_stage == Stage::New && placed()) {
    _stage = Stage::Creating;
    RunStep([this] { OnCreate(); });
    _stage = Stage::Created;
  }

  const bool shouldRun = _stage == Stage::Created && _enabled && placed();
  if (shouldRun == _running) return;
  _running = shouldRun;
  if (!shouldRun) return RunStep([this] { OnDisable(); });

  for (const FrameStep step : {Update, AfterUpdate}) {
    if (_hasStep[step] && !std::exchange(_listed[step], true)) Listed(step).push_back(self);
  }
  RunStep([this] { OnEnable(); });
}

void Component::RunStep(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    EngineLog::WriteException(std::current_exception(), this);
  }
}

void Component::Halt() { Reconcile(); }

void Component::TakeLeave() {
  if (_stage != Stage::New) RunStep([this] { OnDestroy(); });
  StopAllRoutines();  // While their locals still find the object whole.
}

void Component::Unlink() { std::erase(_owner->_components, Ref(this)); }

void Component::RunFrameStep(FrameStep step) {
  // By index and up to the present size: a step may add to the list, and what it adds begins in the next frame.
  for (std::size_t i = 0, count = Listed(step).size(); i < count; ++i) {
    Component& component = *Listed(step)[i];
    if (component._running) {
      component.RunStep([&] { step == Update ? component.OnUpdate() : component.OnAfterUpdate(); });
    }
  }
}

void Component::ForgetStopped() {
  std::vector<Ref<Component>> forgotten;  // Their destructors run last, when both lists are whole again.
  for (const FrameStep step : {Update, AfterUpdate}) {
    std::erase_if(Listed(step), [&](const Ref<Component>& component) {
      component->_listed[step] = component->_running;
      if (!component->_running) forgotten.push_back(component);
      return !component->_running;
    });
  }
}

void Component::NotifyAll(const std::function<void(Component&)>& notice) {
  std::vector<Ref<Component>> components;  // Gathered first: one that a notice moves must not get a second.
  for (const auto& root : Transform::Roots()) root->Owner()->GatherComponents(components);
  for (const auto& component : components) {
    if (component && component->_stage == Stage::Created) component->RunStep([&] { notice(*component); });
  }
}

}  // namespace Ovra
