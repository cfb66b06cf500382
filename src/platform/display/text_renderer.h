#pragma once

#include <map>

#include "platform/display/painter.h"
#include "platform/display/sized_font.h"
#include "platform/view/text_graphic.h"

namespace Ovra {

// Paints text graphics with their effects, in glyphs of the very size at which they appear.
class TextRenderer {
 public:
  // `area` is the text's rectangle as a quad on the painter's target, with the text's colour. `size` is that
  // rectangle's own size, which the font size is measured against.
  void Draw(Painter& painter, const TextGraphic& text, const Polygon& area, Vector2 size);

  // Closes the fonts that were not used since the last call.
  void Sweep();

 private:
  SizedFont& FontOfSize(int size);

  std::map<int, SizedFont> _fonts;
  std::map<int, SizedFont> _idleFonts;
};

}  // namespace Ovra
