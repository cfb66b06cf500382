#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>

#include "platform/async/completion_source.h"
#include "platform/base/mutex.h"

namespace Ovra {

// Lets a limited number of coroutines proceed: by priority, then first come first served. Any thread.
class AsyncSemaphore {
 public:
  explicit AsyncSemaphore(int count) : _count(count) {}

  // Ends once the caller holds a place, or with CancelledError, and then it holds none.
  Task<> WaitAsync(std::stop_token stop = {}, std::uint32_t priority = 0);

  // Gives a place back. The next waiter may resume inside this call, and must not destroy the semaphore there.
  void Release();

 private:
  Mutex _mutex;
  int _count OVRA_GUARDED_BY(_mutex);
  std::multimap<std::uint32_t, CompletionSource<>, std::greater<>> _waiters OVRA_GUARDED_BY(_mutex);
  bool _handingOver OVRA_GUARDED_BY(_mutex) = false;
};

}  // namespace Ovra
