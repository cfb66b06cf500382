#pragma once

#include <string>

#include "platform/async/event.h"
#include "platform/view/control.h"
#include "platform/view/destruction_watch.h"
#include "platform/view/text_graphic.h"

namespace Ovra {

// One line of text that the player edits at its end.
//
// Fields: those of a control, and "text", "textGraphic" (shows the text), "placeholder" (a graphic that is shown while
// the text is empty).
class InputField final : public Control {
 public:
  const std::string& Text() const { return _text; }
  void SetText(std::string text);

  // Raised with the new text after every change, typed or set.
  Event<const std::string&>& ValueChanged() { return _valueChanged; }

  // Raised with the text when the player presses Enter.
  Event<const std::string&>& Submitted() { return _submitted; }

 private:
  void ReadFields(const FieldReader& fields) override;
  void OnEnable() override { Show(); }
  void OnSelectionChanged(bool selected) override;
  void OnText(std::string_view text) override { SetText(_text + std::string(text)); }
  void OnKey(EditKey key) override;
  void Show() const;
  void DropHandlers();

  std::string _text;
  bool _selected = false;
  Ref<TextGraphic> _textGraphic;
  Ref<Graphic> _placeholder;
  Event<const std::string&> _valueChanged;
  Event<const std::string&> _submitted;
  DestructionWatch _destructionWatch{DestroyToken(), [this] { DropHandlers(); }};
};

}  // namespace Ovra
