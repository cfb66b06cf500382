#pragma once

#include <utility>

namespace Ovra {

// Makes a T that is never destroyed, for a static that a thread, or the destructor of another static, may still use
// while the process exits: statics die in an order that nobody chooses, and threads may outlast `main`.
//
//   static auto& registry = MakeImmortal<Registry>();
//
// A function's static is made at its first use. A reference at namespace scope is bound only when the statics of its
// file are made, so no constructor of another static may use it.
template <class T, class... Args>
T& MakeImmortal(Args&&... args) {
  return *new T(std::forward<Args>(args)...);
}

}  // namespace Ovra
