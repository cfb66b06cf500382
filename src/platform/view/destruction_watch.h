#pragma once

#include <functional>
#include <stop_token>

namespace Ovra {

// A member that is made from its component's `DestroyToken()`, and runs its action when that is destroyed. Unlike
// `OnDestroy`, it also runs for a component that was never active, and no derived class can replace it.
using DestructionWatch = std::stop_callback<std::function<void()>>;

}  // namespace Ovra
