#pragma once

#include "platform/async/event.h"
#include "platform/view/control.h"
#include "platform/view/destruction_watch.h"

namespace Ovra {

class Button final : public Control {
 public:
  // Raised when the pointer is pressed and released on the button. What a handler throws is logged.
  Event<>& Clicked() { return _clicked; }

 private:
  void OnClick() override { _clicked.Raise(); }

  Event<> _clicked;

  // A handler may well hold the component that holds this button.
  DestructionWatch _destructionWatch{DestroyToken(), [this] { _clicked.Clear(); }};
};

}  // namespace Ovra
