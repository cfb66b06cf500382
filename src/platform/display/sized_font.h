#pragma once

#include <map>
#include <memory>

#include "platform/view/texture.h"

namespace Ovra {

// The display's typeface at one size. All measures are in dots. Main thread only.
class SizedFont {
 public:
  // White, and as high as a line.
  struct Glyph {
    Ref<Texture> texture;  // Nothing for one that leaves no mark.
    int left = 0;          // Of the texture, from the pen.
    int advance = 0;
  };

  // Throws IoError if the font file cannot be read.
  explicit SizedFont(int size);
  ~SizedFont();

  int Height() const;
  const Glyph& GlyphOf(char16_t character);
  int Kerning(char16_t first, char16_t second) const;

 private:
  struct Face;

  Glyph Rasterize(char16_t character) const;

  std::unique_ptr<Face> _face;
  std::map<char16_t, Glyph> _glyphs;
};

}  // namespace Ovra
