#pragma once

#include "platform/engine/engine_log.h"

namespace Ovra::Player {

// Plain lines go to standard output and all others to standard error, each whole and at once. Any thread.
void PrintToTerminal(const LogMessage& message);

}  // namespace Ovra::Player
