#pragma once

#include <functional>
#include <stop_token>

#include "platform/async/task.h"

// Waits that the frame loop ends. They are tested at the call and then once per frame, and only a test notices that
// `stop` was requested. Main thread only.
namespace Ovra {

// An error from `condition` fails the wait.
Task<> WaitUntil(std::function<bool()> condition, std::stop_token stop = {});

Task<> NextFrame(std::stop_token stop = {});

// In the time of the host's frames.
Task<> Delay(double seconds, std::stop_token stop = {});

namespace Detail {

void PollWaits();
void DropWaits();

}  // namespace Detail
}  // namespace Ovra
