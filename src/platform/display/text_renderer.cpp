/*
 * Draws text by typesetting it in dots of a font opened at the size it has on the target, then
 * mapping each glyph's quad onto the text's area. Draw picks the font, Typeset places the marks
 * once, and the same marks are painted again for every direction of a shadow or an outline before
 * the text itself. Fonts stay open between draws and are closed by age through Sweep.
 */
#include "platform/display/text_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/display/text_layout.h"
#include "platform/view/text_effect.h"

namespace Ovra {
namespace {

// In dots. Larger text is magnified.
constexpr double MaxFontSize = 256;
constexpr double LineSpacing = 1.2;
constexpr double CaretWidthPerHeight = 1.0 / 16;

// Keeps the slanted directions as long as the straight ones, so an outline is equally thick all
// round.
constexpr double Diagonal = 0.7071;
constexpr std::array<Vector3, 1> ShadowDirections{{{1, -1}}};
constexpr std::array<Vector3, 8> OutlineDirections{{{1, 0},
                                                    {Diagonal, Diagonal},
                                                    {0, 1},
                                                    {-Diagonal, Diagonal},
                                                    {-1, 0},
                                                    {-Diagonal, -Diagonal},
                                                    {0, -1},
                                                    {Diagonal, -Diagonal}}};

// A glyph or the caret, in the font's dots from the lower left of the rectangle.
struct Mark {
  Polygon quad;
  Ref<Texture> texture;
};

Mark MakeMark(Vector3 lowerLeft, double width, double height, Ref<Texture> texture) {
  const auto place = [&](Vector2 corner) { return lowerLeft + Vector3{corner.x * width, corner.y * height, 0}; };
  return {MakeQuad(White, place), std::move(texture)};
}

// `spare` is the room that the line leaves. A line of 130 with a caret of 2 in a width of 100
// gives -32: it moves left so that its end and the caret stay in view. Without a caret, a line
// that is too long starts at the left edge whatever the alignment.
double IndentOf(const TextGraphic& text, double spare) {
  if (spare < 0 && text.GetMode() == TextGraphic::Mode::LineWithCaret) return spare;
  if (spare < 0 || text.Alignment() == TextAlignment::Left) return 0;
  return text.Alignment() == TextAlignment::Center ? spare / 2 : spare;
}

std::vector<Mark> Typeset(const TextGraphic& text, SizedFont& font, double width, double height) {
  const bool wraps = text.GetMode() == TextGraphic::Mode::Wrapped;
  const bool hasCaret = text.GetMode() == TextGraphic::Mode::LineWithCaret;
  const auto lines = LayOutText(text.Text(), font, wraps ? width : std::numeric_limits<double>::infinity());
  const double caretWidth = hasCaret ? std::ceil(font.Height() * CaretWidthPerHeight) : 0;
  const double lineStep = std::round(font.Height() * LineSpacing);

  std::vector<Mark> marks;
  // Centres the block of lines. With a height of 100, a font height of 20, a step of 24 and three
  // lines, the top is (100 + 20 + 48) / 2 = 84 and the last line ends at 84 - 48 - 20 = 16, the
  // same margin as above.
  double top = std::round((height + font.Height() + lineStep * static_cast<double>(lines.size() - 1)) / 2);
  for (const TextLine& line : lines) {
    const double indent = std::floor(IndentOf(text, width - line.width - caretWidth));
    for (const auto& [glyph, x] : line.letters) {
      if (const Ref<Texture>& texture = glyph->texture) {
        const Vector3 lowerLeft{indent + x + glyph->left, top - texture->Height()};
        marks.push_back(MakeMark(lowerLeft, texture->Width(), texture->Height(), texture));
      }
    }
    if (hasCaret && &line == &lines.back()) {
      marks.push_back(MakeMark({indent + line.width, top - font.Height()}, caretWidth, font.Height(), nullptr));
    }
    top -= lineStep;
  }
  // Lines that do not wrap may reach past either side. Clipping moves the texture points along
  // with the corners, so a letter at the edge is cut and not squeezed.
  if (!wraps) {
    for (Mark& mark : marks) mark.quad = Clip(mark.quad, &Vector3::x, 0, std::floor(width));
  }
  return marks;
}

}  // namespace

void TextRenderer::Draw(Painter& painter, const TextGraphic& text, const Polygon& area, Vector2 size) {
  // Starts on a whole dot, so that glyphs at their own size fall on the target's dots and stay
  // sharp.
  const Vector3 origin{std::round(area[0].position.x), std::round(area[0].position.y)};
  const Vector3 right = (area[1].position - area[0].position) * (1.0 / size.x);
  const Vector3 up = (area[3].position - area[0].position) * (1.0 / size.y);
  const double fontSize = text.FontSize() * Length(up);
  // A rectangle without height makes `up` infinite or not a number, and such a text is skipped
  // here, before a font is opened.
  if (!std::isfinite(fontSize) || fontSize < 1) return;

  SizedFont& font = FontOfSize(static_cast<int>(std::lround(std::min(fontSize, MaxFontSize))));
  // At two dots to a unit, a font size of 20 opens a font of 40 and `dotSize` is 0.5. A size of
  // 300 would need 600, so the font stops at 256 and `dotSize` becomes 600 / 256 / 2, about 1.17.
  const double dotSize = std::max(1.0, fontSize / MaxFontSize) / Length(up);  // In the rectangle's own measure.
  const std::vector<Mark> marks = Typeset(text, font, size.x / dotSize, size.y / dotSize);

  const auto paint = [&](Color color, Vector3 shift) {
    // Each mark is copied, since its quad is changed and given away while later passes need it as
    // it was typeset.
    for (auto [quad, texture] : marks) {
      for (Vertex& vertex : quad) {
        const Vector3 point = vertex.position * dotSize + shift;
        vertex.position = origin + right * point.x + up * point.y;
        vertex.color = color;
      }
      painter.Fill(std::move(quad), texture, text.GetMaterial());
    }
  };
  const auto paintEffect = [&](const Ref<TextEffect>& effect, std::span<const Vector3> directions) {
    if (!effect || !effect->IsRunning()) return;
    Color color = effect->GetColor();
    // Lets an effect fade together with its text.
    color.a *= area[0].color.a;
    for (const Vector3 direction : directions) paint(color, direction * effect->Distance());
  };
  paintEffect(text.Owner()->GetComponent<TextShadow>(), ShadowDirections);
  paintEffect(text.Owner()->GetComponent<TextOutline>(), OutlineDirections);
  paint(area[0].color, {});
}

// What was used since the last call becomes idle, and what was idle already is closed. A font
// therefore survives one call without use, but not two.
void TextRenderer::Sweep() { _idleFonts = std::exchange(_fonts, {}); }

SizedFont& TextRenderer::FontOfSize(int size) {
  // Brings an idle font back without opening its file again; if there is none, the empty node
  // inserts nothing. Only a size found in neither map opens a font below.
  _fonts.insert(_idleFonts.extract(size));
  return _fonts.try_emplace(size, size).first->second;
}

}  // namespace Ovra
