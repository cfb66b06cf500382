#pragma once

#include <stop_token>

#include "platform/async/task.h"
#include "platform/view/raw_image.h"

namespace Assets::AOTScript::UI {

// The scene that windows show behind their widgets. There is one copy of it, made from the bootstrap package on first
// demand, and every display that shows it gets its texture whenever the screen's size changes. Main thread only.
class BackdropStageService {
 public:
  BackdropStageService() = delete;

  // Hides `display` until it shows the backdrop. A failure is logged and leaves it hidden, and the next call tries
  // again. The token ends only a wait for another caller's creation of the stage.
  static Ovra::Task<> EnsureVisibleAsync(Ovra::Ref<Ovra::RawImage> display, std::stop_token cancellationToken);

  // Clears and hides `display`. The stage stays.
  static void DetachDisplay(Ovra::Ref<Ovra::RawImage> display);

  // Tears the stage down, and clears and hides every display that showed it. A creation in progress fails.
  static void Release();
};

}  // namespace Assets::AOTScript::UI
