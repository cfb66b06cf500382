#include "platform/async/async_semaphore.h"

namespace Ovra {

Task<> AsyncSemaphore::WaitAsync(std::stop_token stop, std::uint32_t priority) {
  ThrowIfCancelled(stop);
  const CompletionSource<> turn;
  // The request that cancels this wait may first have ended the holder, and so freed the place, before it comes to
  // `onStop`: the place then goes on.
  const Ticket ticket = WhenFree([turn, stop] { return !stop.stop_requested() && turn.TrySetResult(); }, priority);
  const std::stop_callback onStop(stop, [this, ticket, turn] {
    Leave(ticket);
    turn.TrySetCancelled();
  });
  co_await turn.GetTask();
}

AsyncSemaphore::Ticket AsyncSemaphore::WhenFree(std::function<bool()> take, std::uint32_t priority) {
  {
    Lock lock(_mutex);
    if (_count == 0 || !_waiters.empty() || Detail::TaskState::IsQuitting()) {
      const Ticket ticket = ++_lastTicket;
      _byTicket.emplace(ticket, _waiters.emplace(Place{priority, ticket}, std::move(take)).first);
      return ticket;
    }
    --_count;
  }
  if (!take()) Release();
  return 0;
}

bool AsyncSemaphore::Move(Ticket ticket, std::uint32_t priority) {
  Lock lock(_mutex);
  const auto waiter = _byTicket.find(ticket);
  if (waiter == _byTicket.end()) return false;
  auto moved = _waiters.extract(waiter->second);
  moved.key().priority = priority;
  waiter->second = _waiters.insert(std::move(moved)).position;
  return true;
}

bool AsyncSemaphore::Leave(Ticket ticket) {
  std::function<bool()> take;  // Destroyed outside the lock.
  Lock lock(_mutex);
  const auto waiter = _byTicket.find(ticket);
  if (waiter == _byTicket.end()) return false;
  take = std::move(_waiters.extract(waiter->second).mapped());
  _byTicket.erase(waiter);
  return true;
}

void AsyncSemaphore::Release() {
  Lock lock(_mutex);
  ++_count;
  // A holder that releases as soon as it has started leaves the rest to this loop, so a long queue needs no stack.
  if (std::exchange(_handingOver, true)) return;
  while (_count > 0 && !_waiters.empty() && !Detail::TaskState::IsQuitting()) {
    auto first = _waiters.extract(_waiters.begin());
    _byTicket.erase(first.key().ticket);
    const std::function<bool()> take = std::move(first.mapped());
    --_count;
    _mutex.unlock();
    const bool taken = take();
    _mutex.lock();
    if (!taken) ++_count;
  }
  _handingOver = false;
}

}  // namespace Ovra
