/*
 * Passes window input in before each frame and draws the window after it, while the offscreen
 * picture is drawn just once, when the last frame is over.
 */
#include "displays.h"

#include "platform/base/file.h"

namespace Ovra::Player {

Displays::Displays(const Options& options) : _screenshot(options.screenshot) {
  if (!_screenshot.empty()) _offscreen.emplace().ReportGraphics();
  if (options.window) _window.emplace("Ovra").ReportGraphics();
}

void Displays::BeforeFrame() {
  if (_window) _window->DeliverInput();
}

void Displays::AfterFrame() {
  if (_window) _window->Draw();
}

void Displays::AfterLastFrame() {
  if (_offscreen) WriteFileAtomically(std::filesystem::absolute(_screenshot), _offscreen->Draw().ToPng());
}

}  // namespace Ovra::Player
