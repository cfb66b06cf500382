#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <exception>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/scope_exit.h"

namespace Ovra::Testing {

// No further file of this process can be opened while the result lives, as if it had too many open already.
inline auto LimitOpenFiles() {
  // UBSan needs descriptors to check the type of an object that it has not seen before, so a failure to open is
  // looked at once beforehand.
  try {
    ReadFile("/nonexistent");
  } catch (...) {
    FullTextOf(std::current_exception());
  }
  rlimit before{};
  getrlimit(RLIMIT_NOFILE, &before);
  const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(lowestFree);
  const rlimit limit{static_cast<rlim_t>(lowestFree), before.rlim_max};
  setrlimit(RLIMIT_NOFILE, &limit);
  return ScopeExit([before] { setrlimit(RLIMIT_NOFILE, &before); });
}

}  // namespace Ovra::Testing
