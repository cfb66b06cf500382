#pragma once

#include <utility>

namespace Ovra {

// Makes a T that is never destroyed, for a function's static that a thread, or the destructor of another static, may
// still use while the process exits: statics die in an order that nobody chooses, and threads may outlast `main`.
//
//   static auto& registry = MakeImmortal<Registry>();
template <class T, class... Args>
T& MakeImmortal(Args&&... args) {
  return *new T(std::forward<Args>(args)...);
}

}  // namespace Ovra
