/*
 * Opens a window with SDL, feeds its events to the application, the screen and the event system,
 * and shows the painted frames. The constructor starts video first, then makes the window and its
 * renderer, on which the painter and the frame renderer are built. DeliverInput empties SDL's
 * queue, and Draw paints the scene, copies it to the window and presents it.
 */
#include "platform/display/window_display.h"

#include <SDL.h>

#include <string_view>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/display/graphics_device.h"
#include "platform/engine/application.h"
#include "platform/view/event_system.h"

namespace Ovra {
namespace {

Disposable StartVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // They are the host's.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  Disposable video(SDL_Quit);
  if (SDL_Init(SDL_INIT_VIDEO) < 0) throw NotSupportedError(Format("Cannot open a window: {}", SDL_GetError()));

  // Without a display SDL falls back on a driver whose windows nobody sees.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  // Someone who names a driver in SDL_VIDEODRIVER has asked for it, so even one without visible
  // windows is accepted then.
  if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
    throw NotSupportedError("Cannot open a window: there is no display. Check DISPLAY or WAYLAND_DISPLAY.");
  }
  return video;
}

// SDL counts rows from the top. The pointer is in the middle of its pixel.
void MovePointer(int column, int row) {
  // In a window 720 high, row 0 becomes 719.5 and row 719 becomes 0.5.
  EventSystem::MovePointer({static_cast<float>(column) + 0.5F, static_cast<float>(Screen::Height() - row) - 0.5F});
}

void DeliverButton(const SDL_MouseButtonEvent& event) {
  if (event.button != SDL_BUTTON_LEFT) return;
  // The pointer moves first, so that the press or release counts where the button changed and not
  // where the last motion ended.
  MovePointer(event.x, event.y);
  event.state == SDL_PRESSED ? EventSystem::PressPointer() : EventSystem::ReleasePointer();
}

// Only the keys that edit. Characters arrive as SDL_TEXTINPUT, so passing on other keys here would
// type them twice.
void DeliverKey(SDL_Keycode key) {
  if (key == SDLK_BACKSPACE) EventSystem::PressKey(EditKey::Backspace);
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) EventSystem::PressKey(EditKey::Enter);
}

void Deliver(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      return Application::RequestQuit();
    case SDL_WINDOWEVENT:
      // Later events in the queue already use the new height, which MovePointer needs to turn rows
      // over.
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Screen::SetSize(event.window.data1, event.window.data2);
      return;
    case SDL_MOUSEMOTION:
      return MovePointer(event.motion.x, event.motion.y);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return DeliverButton(event.button);
    case SDL_TEXTINPUT:
      return EventSystem::TypeText(event.text.text);
    case SDL_KEYDOWN:
      return DeliverKey(event.key.keysym.sym);
  }
}

}  // namespace

// The members are set up in the order of their declaration and destroyed in reverse, so the
// renderer goes before its window and video ends last. The renderer must support target textures,
// because the painter draws into textures.
WindowDisplay::WindowDisplay(const std::string& title)
    : _video(StartVideo()),
      _window(Sdl::Own(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Screen::Width(),
                                        Screen::Height(), SDL_WINDOW_RESIZABLE))),
      _renderer(Sdl::Own(SDL_CreateRenderer(_window.get(), -1, SDL_RENDERER_TARGETTEXTURE))) {
  float dpi = 0;
  // If SDL cannot tell, the screen keeps the value it had, which is 0 for unknown at the start.
  if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(_window.get()), &dpi, nullptr, nullptr) == 0) Screen::SetDpi(dpi);
}

void WindowDisplay::ReportGraphics() { ReportGraphicsOf(*_renderer); }

void WindowDisplay::DeliverInput() {
  for (SDL_Event event; SDL_PollEvent(&event);) Deliver(event);
}

void WindowDisplay::Draw() {
  _frames.Draw();
  _painter.CopyFrameToOutput();
  SDL_RenderPresent(_renderer.get());
}

}  // namespace Ovra
