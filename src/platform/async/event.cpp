/*
 * Keeps the deliveries in progress on each thread as a stack linked through `_outer`, searched
 * from the innermost outwards, and runs the notices deferred to one of them.
 */
#include "platform/async/event.h"

namespace Ovra::Detail {
namespace {

thread_local EventDelivery* innermost = nullptr;

}  // namespace

EventDelivery::EventDelivery(std::shared_ptr<const int> order) : _order(std::move(order)), _outer(innermost) {
  innermost = this;
}

// Right only if deliveries end in reverse order, on the thread that began them.
EventDelivery::~EventDelivery() { innermost = _outer; }

EventDelivery* EventDelivery::Find(const std::shared_ptr<const int>& order) {
  for (EventDelivery* delivery = innermost; delivery; delivery = delivery->_outer) {
    if (delivery->_order == order) return delivery;
  }
  return nullptr;
}

void EventDelivery::DeliverDeferred(const ErrorHandler* onError, std::exception_ptr error) {
  const ErrorHandler keepFirst = [&error](const std::exception_ptr& next) {
    if (!error) error = next;
  };
  // By index, since each may defer more.
  for (std::size_t i = 0; i < _deferred.size(); ++i) {
    // Moved out first, since a notice that defers more may reallocate `_deferred`.
    const std::function<void()> notice = std::move(_deferred[i]);
    Guarded(onError ? onError : &keepFirst, notice);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace Ovra::Detail
