#pragma once

#include <cstdint>
#include <functional>

#include "platform/async/async_semaphore.h"

namespace Ovra {

// How much the loads of one bundle want it, for the lines that its reads and downloads wait in, one at a time. Main
// thread only.
class BundleDemand {
 public:
  explicit BundleDemand(std::uint32_t priority) : _priority(priority) {}

  std::uint32_t Priority() const { return _priority; }

  // Offers a place in `line` to `start`, as `AsyncSemaphore::WhenFree` does, at this demand's priority. If the demand
  // is withdrawn first, `cancel` runs instead, inside `Withdraw`, or here if it is withdrawn already.
  void Join(AsyncSemaphore& line, std::function<bool()> start, std::function<void()> cancel);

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
  std::uint32_t _priority;
  bool _withdrawn = false;
  AsyncSemaphore* _line = nullptr;  // The last it joined. It may have left it since.
  AsyncSemaphore::Ticket _ticket = 0;
  std::function<void()> _cancel;
};

}  // namespace Ovra
