/*
 * Finds the control under the pointer and hands input to it. The host's calls change one shared
 * state: the pointer's position, the control that is pressed and the one that is selected. A press
 * fills the last two, a release turns the pressed control into a click, and text and keys go to
 * the selected one. Hits come from the same ordered lists that draw_order.h offers for drawing.
 */
#include "platform/view/event_system.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/base/immortal.h"
#include "platform/engine/engine_log.h"
#include "platform/view/draw_order.h"

namespace Ovra {
namespace {

// Holds running controls only, so it keeps nothing that is destroyed.
struct InputState {
  Vector2 pointer;
  Ref<Control> pressed;
  Ref<Control> selected;
};

InputState& State() {
  static auto& state = MakeImmortal<InputState>();
  return state;
}

bool IsHit(const ShownGraphic& shown, Vector2 screenPoint) {
  if (!shown.raycastTarget) return false;
  const Vector2 point = shown.place.FromScreen(screenPoint);
  // The upper bounds are exclusive, so a point on the edge that two rectangles share hits only one
  // of them. IsSolidAt is asked last and gets only points inside.
  return point.x >= 0 && point.x < 1 && point.y >= 0 && point.y < 1 && shown.graphic->IsSolidAt(point);
}

// The nearest control on or above the topmost hit, if it takes input.
Ref<Control> ControlUnderPointer() {
  const std::vector<RaycastResult> hits = EventSystem::Raycast(State().pointer);
  if (hits.empty()) return nullptr;
  for (Ref<Transform> at = hits.front().object->GetTransform(); at; at = at->Parent()) {
    const Ref<Control> control = at->Owner()->GetComponent<Control>();
    // The first running control ends the search even when it is locked, so a click on a locked
    // button does not reach a control around it.
    if (control && control->IsRunning()) return control->TakesInput() ? control : nullptr;
  }
  return nullptr;
}

// By value: a handler may destroy the control or select another.
void Deliver(Ref<Control> control, const std::function<void(Control&)>& input) {
  // Asked again at delivery, because a group may have locked the control since it was pressed or
  // selected.
  if (!control || !control->TakesInput()) return;
  try {
    input(*control);
  } catch (...) {
    EngineLog::WriteException(std::current_exception(), control.Get());
  }
}

}  // namespace

std::vector<RaycastResult> EventSystem::Raycast(Vector2 screenPoint) {
  std::vector<RaycastResult> hits;
  for (const Ref<Camera>& camera : ScreenCameras()) {
    for (const ShownGraphic& shown : GraphicsOf(camera)) {
      if (!IsHit(shown, screenPoint)) continue;
      // A camera in several stacks is drawn several times, and the last time counts.
      std::erase_if(hits, [&](const RaycastResult& hit) { return hit.graphic == shown.graphic; });
      hits.push_back({shown.graphic->Owner(), shown.graphic});
    }
  }
  // Collected from the bottom up. If A, B and then A again are hit, the list is B, A, and turned
  // round it is A, B.
  std::ranges::reverse(hits);
  return hits;
}

Vector2 EventSystem::PointerPosition() { return State().pointer; }

Ref<SceneObject> EventSystem::SelectedObject() { return State().selected ? State().selected->Owner() : nullptr; }

void EventSystem::Select(const Ref<Control>& control) {
  const Ref<Control> next = control && control->TakesInput() ? control : nullptr;
  // The state changes before either control is told, so a handler that asks for the selection sees
  // the new one.
  if (const Ref<Control> previous = std::exchange(State().selected, next)) previous->OnSelectionChanged(false);
  if (next) next->OnSelectionChanged(true);
}

void EventSystem::MovePointer(Vector2 screenPoint) { State().pointer = screenPoint; }

void EventSystem::PressPointer() {
  State().pressed = ControlUnderPointer();
  // A press on no control, or on a locked one, clears the selection.
  Select(State().pressed);
}

void EventSystem::ReleasePointer() {
  const Ref<Control> pressed = std::exchange(State().pressed, nullptr);
  // A click needs press and release on the same control. If both are nothing they are equal too,
  // and Deliver ignores that.
  if (pressed == ControlUnderPointer()) Deliver(pressed, &Control::OnClick);
}

void EventSystem::TypeText(std::string_view text) {
  Deliver(State().selected, [text](Control& control) { control.OnText(text); });
}

void EventSystem::PressKey(EditKey key) {
  Deliver(State().selected, [key](Control& control) { control.OnKey(key); });
}

void EventSystem::Forget(const Control& control) {
  if (State().pressed.Get() == &control) State().pressed = nullptr;
  // Through Select, so that the control still learns that it has lost the selection.
  if (State().selected.Get() == &control) Select(nullptr);
}

}  // namespace Ovra
