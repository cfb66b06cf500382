#pragma once

namespace Samples {

// A message that a module and the program share.
struct Counted {};

// The version of the module that defines this.
int CounterVersion();

// A static that no library owns: each module that uses it brings a copy.
template <class Tag>
int Count() {
  static int count = 0;
  return ++count;
}

}  // namespace Samples
