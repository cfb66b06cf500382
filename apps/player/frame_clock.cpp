/*
 * Sleeps until a deadline that moves on by whole periods, so small oversleeps do not add up.
 */
#include "frame_clock.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace Ovra::Player {

double FrameClock::WaitForFrame() {
  _due = std::max(_due, Clock::now());
  std::this_thread::sleep_until(_due);
  _due += Period;
  const Clock::time_point now = Clock::now();
  return std::chrono::duration<double>(now - std::exchange(_last, now)).count();
}

}  // namespace Ovra::Player
