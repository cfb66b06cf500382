#pragma once

#include <string_view>
#include <vector>

#include "platform/view/control.h"
#include "platform/view/graphic.h"

namespace Ovra {

// A graphic under a point of the screen.
struct RaycastResult {
  Ref<SceneObject> object;
  Ref<Graphic> graphic;
};

// Takes the host's input to the controls of the interface. There is one, and it is always there. Points are in pixels
// from the lower left of the screen. Main thread only.
class EventSystem {
 public:
  EventSystem() = delete;

  // All that the pointer would hit there, topmost first.
  static std::vector<RaycastResult> Raycast(Vector2 screenPoint);

  static Vector2 PointerPosition();

  // The object of the control that gets the keys, or nothing. A control loses them when it stops running.
  static Ref<SceneObject> SelectedObject();
  static void Select(const Ref<Control>& control);

  // For the host, between frames. What a handler throws is logged.
  static void MovePointer(Vector2 screenPoint);
  static void PressPointer();
  static void ReleasePointer();
  static void TypeText(std::string_view text);
  static void PressKey(EditKey key);

 private:
  friend class Control;
  static void Forget(const Control& control);
};

}  // namespace Ovra
