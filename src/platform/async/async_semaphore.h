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
  // Names one that waits for a place, so that it may move up the line or leave it. 0 names none.
  using Ticket = std::uint64_t;

  explicit AsyncSemaphore(int count) : _count(count) {}

  // Ends once the caller holds a place, or with CancelledError, and then it holds none: a stop takes it out of the line
  // at once.
  Task<> WaitAsync(std::stop_token stop = {}, std::uint32_t priority = 0);

  // Offers a place to `take` once one is free: at once, or inside the `Release` that frees it, on that thread. So a
  // holder on a worker can pass its place on without waiting for a frame. `take` returns whether it holds the place;
  // one that it refuses goes to the next in line. One that is never offered is destroyed with the semaphore. Gives the
  // ticket of `take` while it waits, or 0 if it was offered a place at once.
  Ticket WhenFree(std::function<bool()> take, std::uint32_t priority = 0);

  // Moves one that waits to `priority`, up the line or down it. Among those of one priority, the first come is still
  // served first. False if it waits no longer.
  bool Move(Ticket ticket, std::uint32_t priority);

  // Takes one that waits out of the line, and offers it nothing. False if it waits no longer.
  bool Leave(Ticket ticket);

  // Gives a place back. The next holder may start inside this call, and must not destroy the semaphore there.
  void Release();

 private:
  struct Place {
    std::uint32_t priority;
    Ticket ticket;

    bool operator<(const Place& other) const {
      return priority != other.priority ? priority > other.priority : ticket < other.ticket;
    }
  };
  using Waiters = std::map<Place, std::function<bool()>>;

  Mutex _mutex;
  int _count OVRA_GUARDED_BY(_mutex);
  Ticket _lastTicket OVRA_GUARDED_BY(_mutex) = 0;
  Waiters _waiters OVRA_GUARDED_BY(_mutex);
  std::map<Ticket, Waiters::iterator> _byTicket OVRA_GUARDED_BY(_mutex);
  bool _handingOver OVRA_GUARDED_BY(_mutex) = false;
};

}  // namespace Ovra
