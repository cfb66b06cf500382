#include "platform/packages/bundle_demand.h"

#include <utility>

namespace Ovra {

void BundleDemand::Join(AsyncSemaphore& line, std::function<bool()> start, std::function<void()> cancel) {
  if (_withdrawn) return cancel();
  _line = &line;
  _cancel = std::move(cancel);
  _ticket = line.WhenFree(std::move(start), _priority);
}

void BundleDemand::Raise(std::uint32_t priority) {
  if (priority <= _priority) return;
  _priority = priority;
  if (_line) _line->Raise(_ticket, priority);
}

void BundleDemand::Withdraw() {
  _withdrawn = true;
  if (_line && _line->Leave(_ticket)) std::exchange(_cancel, nullptr)();
}

}  // namespace Ovra
