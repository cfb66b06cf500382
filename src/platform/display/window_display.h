#pragma once

#include <string>

#include "platform/async/disposable.h"
#include "platform/display/frame_renderer.h"

namespace Ovra {

// A resizable window on the desktop, which the screen follows. One at a time. Main thread only, between frames.
class WindowDisplay {
 public:
  // Opens it at the size of the screen. Throws NotSupportedError if there is no display to open it on.
  explicit WindowDisplay(const std::string& title);

  // From now on `Device::Current` describes this display's graphics.
  void ReportGraphics();

  // Passes on what happened since the last call: the mouse, typed text, a new size, and closing as a request to quit.
  void DeliverInput();

  // Shows the scene as it is now. Throws IoError.
  void Draw();

 private:
  Disposable _video;
  Sdl::Owned<SDL_Window> _window;
  Sdl::Owned<SDL_Renderer> _renderer;
  Painter _painter{*_renderer};
  FrameRenderer _frames{_painter};
};

}  // namespace Ovra
