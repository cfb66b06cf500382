#include "platform/display/offscreen_display.h"

#include <SDL.h>

#include "platform/display/graphics_device.h"

namespace Ovra {

// The renderer needs a surface, though all is painted on textures.
OffscreenDisplay::OffscreenDisplay()
    : _surface(Sdl::Own(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888))),
      _renderer(Sdl::Own(SDL_CreateSoftwareRenderer(_surface.get()))) {}

void OffscreenDisplay::ReportGraphics() { ReportGraphicsOf(*_renderer); }

Bitmap OffscreenDisplay::Draw() {
  _frames.Draw();
  return _painter.ReadFrame();
}

}  // namespace Ovra
