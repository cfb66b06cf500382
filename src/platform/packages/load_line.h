#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/async/async_semaphore.h"
#include "platform/base/mutex.h"

namespace Ovra {

class LoadLine;

// How much the loads of one bundle want it, for the lines that its reads and downloads wait in, one at a time. Main
// thread only.
class BundleDemand {
 public:
  explicit BundleDemand(std::uint32_t priority) : _priority(priority) {}

  std::uint32_t Priority() const { return _priority; }

  // A lower priority changes nothing. What waits in a line moves up in it.
  void Raise(std::uint32_t priority);

  // Once no load wants the bundle any more: what waits in a line leaves it and ends as cancelled, and so does all that
  // would join one later. What has begun runs to its end.
  void Withdraw();

  // A later load wants the bundle after all: what is still being read or downloaded goes on, and joins the next line.
  void Renew() { _withdrawn = false; }

  // The loads that wait for the bundle. The last of them withdraws the demand if it stops waiting.
  int waiting = 0;

 private:
  friend class LoadLine;

  std::uint32_t _priority;
  bool _withdrawn = false;
  LoadLine* _line = nullptr;  // The last it joined. It may have left it since.
  std::uint64_t _ticket = 0;
  std::function<void()> _cancel;
};

// Reads or downloads that wait for one of a few places: the most wanted first, then the first to come. Once quitting
// has begun, no place is given. Any thread, but for `Join`.
class LoadLine {
 public:
  explicit LoadLine(int places) : _places(places) {}

  // Offers a place to `start` once one is free: at once, or inside the `Release` that frees one, on that thread.
  // `start` returns whether it holds the place. If the demand is withdrawn first, `cancel` runs instead, inside
  // `Withdraw`, or here if it is withdrawn already. Main thread only.
  void Join(BundleDemand& demand, std::function<bool()> start, std::function<void()> cancel);

  // Gives a place back. The next one may start inside this call, and must not destroy the line there.
  void Release() { _places.Release(); }

 private:
  friend class BundleDemand;

  struct Place {
    std::uint32_t priority;
    std::uint64_t ticket;

    bool operator<(const Place& other) const {
      return priority != other.priority ? priority > other.priority : ticket < other.ticket;
    }
  };

  // Starts the most wanted, or returns false if none waits.
  bool StartNext();

  void Move(std::uint64_t ticket, std::uint32_t from, std::uint32_t to);
  bool Leave(std::uint64_t ticket, std::uint32_t priority);

  AsyncSemaphore _places;  // Each in `_waiting` has asked it for a place, and takes the most wanted's when it has one.
  Mutex _mutex;
  std::uint64_t _lastTicket OVRA_GUARDED_BY(_mutex) = 0;
  std::map<Place, std::function<bool()>> _waiting OVRA_GUARDED_BY(_mutex);
};

}  // namespace Ovra
