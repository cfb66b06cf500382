#pragma once

#include <string>
#include <utility>

#include "platform/view/graphic.h"

namespace Ovra {

enum class TextAlignment { Left, Center, Right };

// UTF-8 text, wrapped to the width of its rectangle and centred in its height.
//
// Fields: those of a graphic, and "text", "fontSize" in pixels, "alignment" ("left", "center" or "right").
class TextGraphic final : public Graphic {
 public:
  const std::string& Text() const { return _text; }
  void SetText(std::string text) { _text = std::move(text); }

  float FontSize() const { return _fontSize; }
  TextAlignment Alignment() const { return _alignment; }

  // The text of an input field is one line, cut off at the rectangle. With the caret, its end is what stays in view.
  enum class Mode { Wrapped, Line, LineWithCaret };
  Mode GetMode() const { return _mode; }
  void SetMode(Mode mode) { _mode = mode; }

 private:
  void ReadFields(const FieldReader& fields) override;

  std::string _text;
  float _fontSize = 20;
  TextAlignment _alignment = TextAlignment::Left;
  Mode _mode = Mode::Wrapped;
};

}  // namespace Ovra
