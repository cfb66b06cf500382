#pragma once

#include <string_view>
#include <vector>

#include "platform/display/sized_font.h"

namespace Ovra {

// Measures are in dots from the start of the line. The glyphs belong to the font.
struct TextLine {
  struct Letter {
    const SizedFont::Glyph* glyph;
    double x;
  };

  std::vector<Letter> letters;
  double width = 0;
};

// At least one line. A line ends at a line feed, or before it gets wider than `maxWidth`: after a space or beside a
// Chinese character if it can, and otherwise inside the word.
std::vector<TextLine> LayOutText(std::string_view text, SizedFont& font, double maxWidth);

}  // namespace Ovra
