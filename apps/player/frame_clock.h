#pragma once

#include <chrono>

namespace Ovra::Player {

// Paces frames at 60 Hz. The time that a slow frame lost is not made up for.
class FrameClock {
 public:
  // Sleeps until the next frame is due, and returns the seconds since the last.
  double WaitForFrame();

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration Period = Clock::duration(std::chrono::seconds(1)) / 60;

  Clock::time_point _last = Clock::now();
  Clock::time_point _due = _last;
};

}  // namespace Ovra::Player
