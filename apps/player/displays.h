#pragma once

#include <filesystem>
#include <optional>

#include "platform/display/offscreen_display.h"
#include "platform/display/window_display.h"
#include "player.h"

namespace Ovra::Player {

// Where the frames go: to a window, to a screenshot, to both or nowhere.
class Displays {
 public:
  // Throws if the window cannot be opened.
  explicit Displays(const Options& options);

  void BeforeFrame();
  void AfterFrame();
  void AfterLastFrame();

 private:
  std::filesystem::path _screenshot;
  std::optional<WindowDisplay> _window;
  std::optional<OffscreenDisplay> _offscreen;
};

}  // namespace Ovra::Player
