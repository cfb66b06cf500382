/*
 * Reduces text to 16-bit units that the font can take, then breaks them into lines. LayOutText
 * holds the units while TakeLine shortens a view of them from the front, until nothing is left.
 * The letters point at glyphs inside the font, so it must outlive the lines.
 */
#include "platform/display/text_layout.h"

#include <algorithm>
#include <string>

#include "platform/base/text.h"

namespace Ovra {
namespace {

// The font has nothing beyond 16 bits, so each such character becomes one U+FFFD.
std::u16string Drawable(std::string_view text) {
  std::u16string characters = ToUtf16(text);
  // Dropping the low half of each surrogate pair leaves one unit for the next step to replace, so
  // a pair becomes one mark, not two.
  std::erase_if(characters, [](char16_t unit) { return unit == u'\r' || (unit >= 0xDC00 && unit <= 0xDFFF); });
  std::ranges::replace_if(characters, [](char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }, u'\uFFFD');
  std::ranges::replace_if(characters, [](char16_t unit) { return unit < u' ' && unit != u'\n'; }, u' ');
  return characters;
}

bool MayBreakBetween(char16_t before, char16_t after) {
  // A space may not come first either, so a run of spaces stays at the end of the line before.
  constexpr char16_t FirstIdeographic = 0x2E80;
  constexpr std::u16string_view NeverFirst = u" ,.!?:;)，。、！？：；）」』》”’…";
  if (NeverFirst.find(after) != std::u16string_view::npos) return false;
  return before == u' ' || std::max(before, after) >= FirstIdeographic;
}

// Takes one line, with its line feed, off the front of `rest`.
TextLine TakeLine(std::u16string_view& rest, SizedFont& font, double maxWidth) {
  TextLine line;
  std::size_t end = 0;
  std::size_t lastBreak = 0;
  for (; end < rest.size() && rest[end] != u'\n'; ++end) {
    const SizedFont::Glyph& glyph = font.GlyphOf(rest[end]);
    const double x = end == 0 ? 0 : line.width + font.Kerning(rest[end - 1], rest[end]);
    if (end > 0 && MayBreakBetween(rest[end - 1], rest[end])) lastBreak = end;
    // The first character is taken however narrow the line is; otherwise nothing would leave
    // `rest` and LayOutText would not end.
    if (end > 0 && rest[end] != u' ' && x + glyph.advance > maxWidth) {
      if (lastBreak > 0) end = lastBreak;
      // For "ab cd" with room for four letters, `d` does not fit: `end` goes back to 3, `shown` to
      // 2, and the width becomes the place of the space.
      std::size_t shown = end;
      while (shown > 0 && rest[shown - 1] == u' ') --shown;
      if (shown < line.letters.size()) line.width = line.letters[shown].x;
      line.letters.resize(shown);
      break;
    }
    line.letters.push_back({&glyph, x});
    line.width = x + glyph.advance;
  }
  rest.remove_prefix(end);
  if (rest.starts_with(u'\n')) rest.remove_prefix(1);
  return line;
}

}  // namespace

std::vector<TextLine> LayOutText(std::string_view text, SizedFont& font, double maxWidth) {
  const std::u16string characters = Drawable(text);
  std::u16string_view rest = characters;
  std::vector<TextLine> lines;
  // Empty text still gives one line, which Typeset needs for its height and its caret.
  do {
    lines.push_back(TakeLine(rest, font, maxWidth));
  } while (!rest.empty());
  return lines;
}

}  // namespace Ovra
