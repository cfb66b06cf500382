#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/async/disposable.h"
#include "platform/base/error.h"
#include "platform/base/mutex.h"

namespace Ovra {

// Events that tell of one state may share an order, so that a subscriber of several learns of its changes in turn.
// A cheap handle: copies mean the same order.
class EventOrder {
 public:
  EventOrder() = default;

 private:
  template <class...>
  friend class Event;

  std::shared_ptr<const int> _key = std::make_shared<const int>();
};

namespace Detail {

using ErrorHandler = std::function<void(const std::exception_ptr&)>;

// Calls `call`, and gives its error to `onError` if there is one.
void Guarded(const ErrorHandler* onError, auto&& call) {
  if (!onError) return call();
  try {
    call();
  } catch (...) {
    (*onError)(std::current_exception());
  }
}

// A raise on this thread that is delivering the notices of one order. It lives on the stack of that raise.
class EventDelivery {
 public:
  explicit EventDelivery(std::shared_ptr<const int> order);
  EventDelivery(const EventDelivery&) = delete;
  EventDelivery& operator=(const EventDelivery&) = delete;
  ~EventDelivery();

  // The delivery of that order which this thread is inside, or nothing.
  static EventDelivery* Find(const std::shared_ptr<const int>& order);

  // Raised from inside, to be delivered later.
  void Defer(std::function<void()> notice) { _deferred.push_back(std::move(notice)); }

  // Delivers what was deferred, in order, and what that defers in turn, whatever they throw. Their errors go to
  // `onError`; without one, the first of `error` and theirs is rethrown once all are delivered.
  void DeliverDeferred(const ErrorHandler* onError, std::exception_ptr error);

 private:
  const std::shared_ptr<const int> _order;
  EventDelivery* const _outer;
  std::vector<std::function<void()>> _deferred;
};

}  // namespace Detail

// A multicast list. Every operation is safe from any thread and from inside a handler.
//
// A raise calls the handlers of that moment in order, on the raising thread and under no lock. It skips those that
// were unsubscribed in the meantime, but unsubscribing does not wait for a call in progress on another thread.
//
// A raise on a thread that is inside a raise of the same order waits for it: it is delivered once that one has reached
// every handler, and in turn with the others that wait. So every subscriber learns of the changes in the order that
// they were made, and last of the latest. A raise that waits copies its arguments, so they must be copyable. Raises on
// other threads do not wait.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  using ErrorHandler = Detail::ErrorHandler;

  Event() = default;
  explicit Event(EventOrder order) : _order(std::move(order)) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // The subscription lasts as long as the result, which may outlive the event.
  Disposable Subscribe(Handler handler) {
    if (!handler) throw ArgumentNullError("handler");
    const std::uint64_t id = _list->Add(std::make_shared<Slot>(std::move(handler)));
    return Disposable([weakList = std::weak_ptr(_list), id] {
      if (const auto list = weakList.lock()) list->Remove(id, id);
    });
  }

  // An error from a handler ends the raise and reaches the caller, once the raises that wait for this one have been
  // delivered; the first error wins. A raise that waits sends its error where the raise in progress does.
  void Raise(Args... args) const { Deliver(nullptr, args...); }

  // An error from a handler goes to `onError`, and the next handler runs.
  void RaiseGuarded(const ErrorHandler& onError, Args... args) const { Deliver(&onError, args...); }

  void Clear() { _list->Remove(0, UINT64_MAX); }

 private:
  struct Slot {
    explicit Slot(Handler handler) : handler(std::move(handler)) {}

    const Handler handler;
    std::atomic<bool> subscribed = true;
  };
  using Slots = std::vector<std::shared_ptr<Slot>>;

  // Raises share a snapshot, which a change only drops: any number of changes cost one copy, at the next raise.
  class List {
   public:
    std::uint64_t Add(std::shared_ptr<Slot> slot) {
      Lock lock(_mutex);
      _snapshot = nullptr;
      _slots.emplace(++_lastId, std::move(slot));
      return _lastId;
    }

    void Remove(std::uint64_t firstId, std::uint64_t lastId) {
      Slots removed;  // They die outside the lock, because what their handlers captured may unsubscribe.
      Lock lock(_mutex);
      _snapshot = nullptr;
      for (auto it = _slots.lower_bound(firstId); it != _slots.end() && it->first <= lastId; it = _slots.erase(it)) {
        removed.emplace_back(std::move(it->second))->subscribed = false;
      }
    }

    std::shared_ptr<const Slots> Snapshot() {
      Lock lock(_mutex);
      if (!_snapshot) {
        _snapshot = std::make_shared<Slots>();
        for (const auto& [id, slot] : _slots) _snapshot->push_back(slot);
      }
      return _snapshot;
    }

   private:
    Mutex _mutex;
    std::map<std::uint64_t, std::shared_ptr<Slot>> _slots OVRA_GUARDED_BY(_mutex);
    std::shared_ptr<Slots> _snapshot OVRA_GUARDED_BY(_mutex);
    std::uint64_t _lastId OVRA_GUARDED_BY(_mutex) = 0;
  };

  void Deliver(const ErrorHandler* onError, Args... args) const {
    // The list too: a handler may destroy the event, and then still unsubscribe a later one.
    const auto call = [list = _list, slots = _list->Snapshot()](const ErrorHandler* onError, const auto&... args) {
      for (const auto& slot : *slots) {
        if (slot->subscribed) Detail::Guarded(onError, [&] { slot->handler(args...); });
      }
    };
    if (Detail::EventDelivery* const delivery = Detail::EventDelivery::Find(_order._key)) {
      delivery->Defer([call, onError = onError ? std::optional(*onError) : std::nullopt,
                       ... args = std::decay_t<Args>(args)] { call(onError ? &*onError : nullptr, args...); });
      return;
    }
    Detail::EventDelivery delivery(_order._key);
    std::exception_ptr error;
    try {
      call(onError, args...);
    } catch (...) {
      error = std::current_exception();
    }
    delivery.DeliverDeferred(onError, std::move(error));
  }

  const std::shared_ptr<List> _list = std::make_shared<List>();
  const EventOrder _order;
};

}  // namespace Ovra
