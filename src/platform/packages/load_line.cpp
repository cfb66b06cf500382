/*
 * Starts waiting work by priority, then by arrival, as places become free. A demand's ticket and
 * current priority form the key of its entry in `_waiting`, so `Raise` must pass on the old
 * priority for the entry to be found. Callbacks run outside the mutex and can call into the line
 * again.
 */
#include "platform/packages/load_line.h"

#include <utility>

namespace Ovra {

void BundleDemand::Raise(std::uint32_t priority) {
  if (priority <= _priority) return;
  const std::uint32_t from = std::exchange(_priority, priority);
  if (_line) _line->Move(_ticket, from, priority);
}

void BundleDemand::Withdraw() {
  _withdrawn = true;
  // `Leave` tells whether the entry was still waiting, so `start` and `cancel` never both run.
  if (_line && _line->Leave(_ticket, _priority)) std::exchange(_cancel, nullptr)();
}

void LoadLine::Join(BundleDemand& demand, std::function<bool()> start, std::function<void()> cancel) {
  if (demand._withdrawn) return cancel();
  {
    Lock lock(_mutex);
    demand._ticket = ++_lastTicket;
    _waiting.emplace(Place{demand._priority, demand._ticket}, std::move(start));
  }
  demand._line = this;
  demand._cancel = std::move(cancel);
  // Comes last, as `StartNext` may run inside this call and must find the entry.
  _places.WhenFree([this] { return StartNext(); });
}

bool LoadLine::StartNext() {
  while (true) {
    std::function<bool()> start;
    {
      Lock lock(_mutex);
      if (_waiting.empty()) return false;  // It has left.
      start = std::move(_waiting.extract(_waiting.begin()).mapped());
    }
    // After false the place is still free, and the next in line gets it.
    if (start()) return true;
  }
}

void LoadLine::Move(std::uint64_t ticket, std::uint32_t from, std::uint32_t to) {
  Lock lock(_mutex);
  auto waiting = _waiting.extract(Place{from, ticket});
  if (!waiting) return;
  waiting.key().priority = to;
  _waiting.insert(std::move(waiting));
}

bool LoadLine::Leave(std::uint64_t ticket, std::uint32_t priority) {
  std::function<bool()> start;  // Destroyed outside the lock.
  Lock lock(_mutex);
  auto waiting = _waiting.extract(Place{priority, ticket});
  if (!waiting) return false;
  start = std::move(waiting.mapped());
  return true;
}

}  // namespace Ovra
