#pragma once

#include <sys/resource.h>

#include <csignal>

#include "platform/base/scope_exit.h"

namespace Ovra::Testing {

// No file of this process can grow beyond `size` while the result lives, not even for root.
inline auto LimitFileSize(rlim_t size) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  const rlimit limit{size, before.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  return ScopeExit([before] { setrlimit(RLIMIT_FSIZE, &before); });
}

}  // namespace Ovra::Testing
