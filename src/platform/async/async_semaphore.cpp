#include "platform/async/async_semaphore.h"

namespace Ovra {

AsyncSemaphore::~AsyncSemaphore() {
  Waiters waiters;  // Destroyed here, outside the lock, with the semaphore, however long a ticket lasts.
  Lock lock(_line->mutex);
  waiters.swap(_line->waiters);
  _line->byNumber.clear();
}

Task<> AsyncSemaphore::WaitAsync(std::stop_token stop, std::uint32_t priority) {
  ThrowIfCancelled(stop);
  const CompletionSource<> turn;
  // The request that cancels this wait may first have ended the holder, and so freed the place, before it comes to
  // `onStop`: the place then goes on.
  const Ticket ticket = WhenFree([turn, stop] { return !stop.stop_requested() && turn.TrySetResult(); }, priority);
  const std::stop_callback onStop(stop, [ticket, turn] {
    ticket.Leave();
    turn.TrySetCancelled();
  });
  co_await turn.GetTask();
}

AsyncSemaphore::Ticket AsyncSemaphore::WhenFree(std::function<bool()> take, std::uint32_t priority) {
  {
    Lock lock(_line->mutex);
    if (_line->count == 0 || !_line->waiters.empty() || Detail::TaskState::IsQuitting()) {
      const std::uint64_t number = ++_line->lastNumber;
      _line->byNumber.emplace(number, _line->waiters.emplace(Place{priority, number}, std::move(take)).first);
      return {_line, number};
    }
    --_line->count;
  }
  if (!take()) Release();
  return {};
}

bool AsyncSemaphore::Ticket::Move(std::uint32_t priority) const {
  const std::shared_ptr<Line> line = _line.lock();
  return line && line->Move(_number, priority);
}

bool AsyncSemaphore::Ticket::Leave() const {
  const std::shared_ptr<Line> line = _line.lock();
  return line && line->Leave(_number);
}

bool AsyncSemaphore::Line::Move(std::uint64_t number, std::uint32_t priority) {
  Lock lock(mutex);
  const auto waiter = byNumber.find(number);
  if (waiter == byNumber.end()) return false;
  auto moved = waiters.extract(waiter->second);
  moved.key().priority = priority;
  waiter->second = waiters.insert(std::move(moved)).position;
  return true;
}

bool AsyncSemaphore::Line::Leave(std::uint64_t number) {
  std::function<bool()> take;  // Destroyed outside the lock.
  Lock lock(mutex);
  const auto waiter = byNumber.find(number);
  if (waiter == byNumber.end()) return false;
  take = std::move(waiters.extract(waiter->second).mapped());
  byNumber.erase(waiter);
  return true;
}

void AsyncSemaphore::Release() {
  Line& line = *_line;
  Lock lock(line.mutex);
  ++line.count;
  // A holder that releases as soon as it has started leaves the rest to this loop, so a long queue needs no stack.
  if (std::exchange(line.handingOver, true)) return;
  while (line.count > 0 && !line.waiters.empty() && !Detail::TaskState::IsQuitting()) {
    auto first = line.waiters.extract(line.waiters.begin());
    line.byNumber.erase(first.key().number);
    const std::function<bool()> take = std::move(first.mapped());
    --line.count;
    line.mutex.unlock();
    const bool taken = take();
    line.mutex.lock();
    if (!taken) ++line.count;
  }
  line.handingOver = false;
}

}  // namespace Ovra
