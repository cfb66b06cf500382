#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>

#include "platform/async/completion_source.h"
#include "platform/base/mutex.h"

namespace Ovra {

// Lets a limited number of holders proceed: by priority, then first come first served. Once quitting has begun, it
// offers no place: a turn is `Cancellable`, whether it is awaited or taken. Any thread.
class AsyncSemaphore {
  struct Line;

 public:
  // Names one that waits for a place, so that it may move up the line or leave it. It may outlive the semaphore: then
  // it waits no longer. An empty ticket names none. Any thread.
  class Ticket {
   public:
    Ticket() = default;

    // Moves the one that waits to `priority`, up the line or down it. Among those of one priority, the first come is
    // still served first. False if it waits no longer.
    bool Move(std::uint32_t priority) const;

    // Takes the one that waits out of the line, and offers it nothing. False if it waits no longer.
    bool Leave() const;

   private:
    friend AsyncSemaphore;
    Ticket(std::weak_ptr<Line> line, std::uint64_t number) : _line(std::move(line)), _number(number) {}

    std::weak_ptr<Line> _line;
    std::uint64_t _number = 0;
  };

  explicit AsyncSemaphore(int count) : _line(std::make_shared<Line>(count)) {}
  AsyncSemaphore(const AsyncSemaphore&) = delete;
  AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;
  ~AsyncSemaphore();

  // Ends once the caller holds a place, or with CancelledError, and then it holds none: a stop takes it out of the line
  // at once, even once the semaphore is gone.
  Task<> WaitAsync(std::stop_token stop = {}, std::uint32_t priority = 0);

  // Offers a place to `take` once one is free: at once, or inside the `Release` that frees it, on that thread. So a
  // holder on a worker can pass its place on without waiting for a frame. `take` returns whether it holds the place;
  // one that it refuses goes to the next in line. One that is never offered is destroyed with the semaphore. Gives the
  // ticket of `take` while it waits, or an empty one if it was offered a place at once.
  Ticket WhenFree(std::function<bool()> take, std::uint32_t priority = 0);

  // Gives a place back. The next holder may start inside this call, and must not destroy the semaphore there.
  void Release();

 private:
  struct Place {
    std::uint32_t priority;
    std::uint64_t number;

    bool operator<(const Place& other) const {
      return priority != other.priority ? priority > other.priority : number < other.number;
    }
  };
  using Waiters = std::map<Place, std::function<bool()>>;

  // Shared with the tickets, so that one which outlives the semaphore finds the line empty.
  struct Line {
    explicit Line(int count) : count(count) {}

    bool Move(std::uint64_t number, std::uint32_t priority);
    bool Leave(std::uint64_t number);

    Mutex mutex;
    int count OVRA_GUARDED_BY(mutex);
    std::uint64_t lastNumber OVRA_GUARDED_BY(mutex) = 0;
    Waiters waiters OVRA_GUARDED_BY(mutex);
    std::map<std::uint64_t, Waiters::iterator> byNumber OVRA_GUARDED_BY(mutex);
    bool handingOver OVRA_GUARDED_BY(mutex) = false;
  };

  const std::shared_ptr<Line> _line;
};

}  // namespace Ovra
