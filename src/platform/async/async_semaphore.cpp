#include "platform/async/async_semaphore.h"

namespace Ovra {

Task<> AsyncSemaphore::WaitAsync(std::stop_token stop, std::uint32_t priority) {
  ThrowIfCancelled(stop);
  const CompletionSource<> turn;
  // The request that cancels this wait may first have ended the holder, and so freed the place, before it comes to
  // `onStop`: the place then goes on.
  WhenFree([turn, stop] { return !stop.stop_requested() && turn.TrySetResult(); }, priority);
  const std::stop_callback onStop(stop, [turn] { turn.TrySetCancelled(); });
  co_await turn.GetTask();
}

void AsyncSemaphore::WhenFree(std::function<bool()> take, std::uint32_t priority) {
  {
    Lock lock(_mutex);
    if (_count == 0 || !_waiters.empty() || Detail::TaskState::IsQuitting()) {
      _waiters.emplace(priority, std::move(take));
      return;
    }
    --_count;
  }
  if (!take()) Release();
}

void AsyncSemaphore::Release() {
  Lock lock(_mutex);
  ++_count;
  // A holder that releases as soon as it has started leaves the rest to this loop, so a long queue needs no stack.
  if (std::exchange(_handingOver, true)) return;
  while (_count > 0 && !_waiters.empty() && !Detail::TaskState::IsQuitting()) {
    const std::function<bool()> take = std::move(_waiters.extract(_waiters.begin()).mapped());
    --_count;
    _mutex.unlock();
    const bool taken = take();
    _mutex.lock();
    if (!taken) ++_count;
  }
  _handingOver = false;
}

}  // namespace Ovra
