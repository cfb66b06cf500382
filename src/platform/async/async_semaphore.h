#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>

#include "platform/async/completion_source.h"
#include "platform/base/mutex.h"

namespace Ovra {

// Lets a limited number of holders proceed: by priority, then first come first served. Once quitting has begun, it
// offers no place: a turn is `Cancellable`, whether it is awaited or taken. Any thread.
class AsyncSemaphore {
 public:
  explicit AsyncSemaphore(int count) : _count(count) {}

  // Ends once the caller holds a place, or with CancelledError, and then it holds none.
  Task<> WaitAsync(std::stop_token stop = {}, std::uint32_t priority = 0);

  // Offers a place to `take` once one is free: at once, or inside the `Release` that frees it, on that thread. So a
  // holder on a worker can pass its place on without waiting for a frame. `take` returns whether it holds the place;
  // one that it refuses goes to the next in line. One that is never offered is destroyed with the semaphore.
  void WhenFree(std::function<bool()> take, std::uint32_t priority = 0);

  // Gives a place back. The next holder may start inside this call, and must not destroy the semaphore there.
  void Release();

 private:
  Mutex _mutex;
  int _count OVRA_GUARDED_BY(_mutex);
  std::multimap<std::uint32_t, std::function<bool()>, std::greater<>> _waiters OVRA_GUARDED_BY(_mutex);
  bool _handingOver OVRA_GUARDED_BY(_mutex) = false;
};

}  // namespace Ovra
