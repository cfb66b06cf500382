#pragma once

#include "platform/async/event.h"
#include "platform/view/control.h"

namespace Ovra {

class Button final : public Control {
 public:
  // Raised when the pointer is pressed and released on the button. What a handler throws is logged.
  Event<>& Clicked() { return _clicked; }

 private:
  void OnClick() override { _clicked.Raise(); }

  // A handler may well hold the component that holds this button.
  void OnDestroy() override { _clicked.Clear(); }

  Event<> _clicked;
};

}  // namespace Ovra
