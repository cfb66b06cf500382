#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/async/async_semaphore.h"

namespace Ovra {

// How much the loads of one bundle want it, for the lines that its reads and downloads wait in, one at a time. Its
// priority is that of the most urgent load that waits for the bundle. Main thread only.
class BundleDemand {
 public:
  // 0 while no load waits.
  std::uint32_t Priority() const { return _waiting.empty() ? 0 : _waiting.rbegin()->first; }

  // Offers a place in `line` to `start`, as `AsyncSemaphore::WhenFree` does, at this demand's priority. If the demand
  // is withdrawn first, `cancel` runs instead, inside `Withdraw`, or here if it is withdrawn already.
  void Join(AsyncSemaphore& line, std::function<bool()> start, std::function<void()> cancel);

  // A load that waits for the bundle from now on. What waits in a line moves up in it, if this load is more urgent.
  void Add(std::uint32_t priority);

  // A load that `Add` counted waits no longer. What waits in a line moves down to the most urgent load left. The last
  // to go withdraws the demand if it was released.
  void Remove(std::uint32_t priority, bool released);

  // Once no load wants the bundle any more: what waits in a line leaves it and ends as cancelled, and so does all that
  // would join one later. What has begun runs to its end.
  void Withdraw();

  // A later load wants the bundle after all: what is still being read or downloaded goes on, and joins the next line.
  void Renew() { _withdrawn = false; }

 private:
  void Reorder(std::uint32_t before);

  std::map<std::uint32_t, int> _waiting;  // How many loads wait at each priority.
  bool _withdrawn = false;
  AsyncSemaphore::Ticket _ticket;  // In the last line it joined. It may have left it since, or the line may be gone.
  std::function<void()> _cancel;
};

}  // namespace Ovra
