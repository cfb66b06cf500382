#pragma once

#include "platform/display/frame_renderer.h"

namespace Ovra {

// Draws frames into memory with SDL's software renderer, so it needs no display. Main thread only, between frames.
//
//   const Pixel pixel = OffscreenDisplay().Draw().At(10, 20);
class OffscreenDisplay {
 public:
  OffscreenDisplay();

  // From now on `Device::Current` describes this display's graphics.
  void ReportGraphics();

  // The scene as it is now, at the size of the screen. Throws IoError.
  Bitmap Draw();

 private:
  Sdl::Owned<SDL_Surface> _surface;
  Sdl::Owned<SDL_Renderer> _renderer;
  Painter _painter{*_renderer};
  FrameRenderer _frames{_painter};
};

}  // namespace Ovra
