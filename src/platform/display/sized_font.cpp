/*
 * Opens the font file at one size and turns characters into white textures with their metrics.
 * GlyphOf rasterizes a character on its first request and keeps it in a map whose entries never
 * move, so the references it returns hold as long as the font does.
 */
#include "platform/display/sized_font.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/display/sdl.h"

namespace Ovra {

struct SizedFont::Face {
  Face() { Sdl::Check(TTF_Init()); }
  // Also runs when the font could not be opened, as `_face` is complete by the time the
  // constructor throws. TTF_Quit balances this face's own TTF_Init, and the font must be closed
  // before it.
  ~Face() {
    if (font) TTF_CloseFont(font);
    TTF_Quit();
  }

  TTF_Font* font = nullptr;
};

SizedFont::SizedFont(int size) : _face(std::make_unique<Face>()) {
  _face->font = TTF_OpenFont(OVRA_FONT_FILE, size);
  if (!_face->font) throw IoError(Format("Cannot open the font '{}': {}", OVRA_FONT_FILE, TTF_GetError()));
  TTF_SetFontHinting(_face->font, TTF_HINTING_LIGHT);
}

SizedFont::~SizedFont() = default;

int SizedFont::Height() const { return TTF_FontHeight(_face->font); }

const SizedFont::Glyph& SizedFont::GlyphOf(char16_t character) {
  const auto known = _glyphs.find(character);
  return known != _glyphs.end() ? known->second : _glyphs[character] = Rasterize(character);
}

int SizedFont::Kerning(char16_t first, char16_t second) const {
  return TTF_GetFontKerningSizeGlyphs(_face->font, first, second);
}

SizedFont::Glyph SizedFont::Rasterize(char16_t character) const {
  Glyph glyph;
  int inkLeft = 0;
  TTF_GlyphMetrics(_face->font, character, &inkLeft, nullptr, nullptr, nullptr, &glyph.advance);
  // Ink that starts at -2 puts the texture 2 dots left of the pen; ink that starts at 3 gives 0.
  glyph.left = std::min(inkLeft, 0);

  // A character without width has no surface.
  const Sdl::Owned<SDL_Surface> surface(TTF_RenderGlyph_Blended(_face->font, character, {255, 255, 255, 255}));
  if (!surface) return glyph;
  Bitmap bitmap(surface->w, surface->h);
  Sdl::Check(SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                               SDL_PIXELFORMAT_RGBA32, bitmap.Pixels().data(), surface->w * sizeof(Pixel)));
  glyph.texture = MakeObject<BitmapTexture>(std::move(bitmap));
  return glyph;
}

}  // namespace Ovra
