#include "platform/async/async_semaphore.h"

namespace Ovra {

Task<> AsyncSemaphore::WaitAsync(std::stop_token stop, std::uint32_t priority) {
  ThrowIfCancelled(stop);
  const CompletionSource<> turn;
  {
    Lock lock(_mutex);
    if (_count > 0 && _waiters.empty()) {
      --_count;
      co_return;
    }
    _waiters.emplace(priority, turn);
  }
  const std::stop_callback onStop(stop, [turn] { turn.TrySetCancelled(); });
  co_await turn.GetTask();
  if (stop.stop_requested()) {  // The same request may have ended the holder, before it came to `onStop`.
    Release();
    throw CancelledError();
  }
}

void AsyncSemaphore::Release() {
  Lock lock(_mutex);
  ++_count;
  // A waiter that releases as soon as it has resumed leaves the rest to this loop, so a long queue needs no stack.
  if (std::exchange(_handingOver, true)) return;
  while (_count > 0 && !_waiters.empty()) {
    const CompletionSource<> next = std::move(_waiters.extract(_waiters.begin()).mapped());
    --_count;
    _mutex.unlock();
    const bool taken = next.TrySetResult();
    _mutex.lock();
    if (!taken) ++_count;
  }
  _handingOver = false;
}

}  // namespace Ovra
