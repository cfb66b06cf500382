#include "platform/packages/bundle_demand.h"

#include <utility>

namespace Ovra {

void BundleDemand::Join(AsyncSemaphore& line, std::function<bool()> start, std::function<void()> cancel) {
  if (_withdrawn) return cancel();
  _cancel = std::move(cancel);
  _ticket = line.WhenFree(std::move(start), Priority());
}

void BundleDemand::Add(std::uint32_t priority) {
  const std::uint32_t before = Priority();
  ++_waiting[priority];
  Reorder(before);
}

void BundleDemand::Remove(std::uint32_t priority, bool released) {
  const std::uint32_t before = Priority();
  if (const auto level = _waiting.find(priority); level != _waiting.end() && --level->second == 0) {
    _waiting.erase(level);
  }
  if (_waiting.empty() && released) return Withdraw();
  Reorder(before);
}

void BundleDemand::Withdraw() {
  _withdrawn = true;
  if (_ticket.Leave()) std::exchange(_cancel, nullptr)();
}

void BundleDemand::Reorder(std::uint32_t before) {
  if (Priority() != before) _ticket.Move(Priority());
}

}  // namespace Ovra
