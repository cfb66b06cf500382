/*
 * Edits the text and keeps the graphics that show it in step. Typing, Backspace and callers all go
 * through SetText, which stores, shows and then raises the event.
 */
#include "platform/view/input_field.h"

#include <algorithm>

#include "platform/engine/field_reader.h"

namespace Ovra {
namespace {

std::string WithoutLastCharacter(const std::string& text) {
  // In UTF-8, the bytes of the form 10xxxxxx continue a character. For "aé", 61 C3 A9, the search
  // from the end skips A9 and stops at C3, which leaves "a".
  const auto startsCharacter = [](char byte) { return (byte & 0xC0) != 0x80; };
  const auto last = std::find_if(text.rbegin(), text.rend(), startsCharacter);
  return last == text.rend() ? std::string() : std::string(text.begin(), last.base() - 1);
}

}  // namespace

void InputField::SetText(std::string text) {
  // Setting the same text raises nothing, so Backspace in an empty field is silent.
  if (text == _text) return;
  _text = text;
  Show();
  _valueChanged.Raise(text);  // Not the member: a handler may set it again.
}

void InputField::ReadFields(const FieldReader& fields) {
  Control::ReadFields(fields);
  // Set directly, without an event. OnEnable shows it later.
  fields.Read("text", _text);
  fields.Read("textGraphic", _textGraphic);
  fields.Read("placeholder", _placeholder);
}

void InputField::OnSelectionChanged(bool selected) {
  _selected = selected;
  Show();
}

void InputField::OnKey(EditKey key) {
  switch (key) {
    case EditKey::Backspace:
      return SetText(WithoutLastCharacter(_text));
    case EditKey::Enter:
      // A copy, since a handler may change the text while others still read it.
      return _submitted.Raise(std::string(_text));
  }
}

void InputField::Show() const {
  if (_placeholder) _placeholder->SetEnabled(_text.empty());
  if (!_textGraphic) return;
  _textGraphic->SetText(_text);
  _textGraphic->SetMode(_selected ? TextGraphic::Mode::LineWithCaret : TextGraphic::Mode::Line);
}

// A handler may well hold the component that holds this field.
void InputField::DropHandlers() {
  _valueChanged.Clear();
  _submitted.Clear();
}

}  // namespace Ovra
