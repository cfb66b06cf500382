#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/async/disposable.h"
#include "platform/base/error.h"
#include "platform/base/mutex.h"

namespace Ovra {

// A multicast list. Every operation is safe from any thread and from inside a handler.
//
// A raise calls the handlers of that moment in order, inside the call, on the raising thread and under no lock, also
// when it is made from inside a handler. It skips those that were unsubscribed in the meantime, but unsubscribing
// does not wait for a call in progress on another thread. An owner whose subscribers must hear of its changes in the
// order they were made holds back a change made inside its own notice.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  using ErrorHandler = std::function<void(const std::exception_ptr&)>;

  Event() = default;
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

  // An error from a handler ends the raise and reaches the caller.
  void Raise(Args... args) const {
    ForEach([&](const Handler& handler) { handler(args...); });
  }

  // An error from a handler goes to `onError`, and the next handler runs.
  void RaiseGuarded(const ErrorHandler& onError, Args... args) const {
    ForEach([&](const Handler& handler) {
      try {
        handler(args...);
      } catch (...) {
        onError(std::current_exception());
      }
    });
  }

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

  void ForEach(const auto& call) const {
    const auto list = _list;  // A handler may destroy the event, and then still unsubscribe a later one.
    for (const auto slots = list->Snapshot(); const auto& slot : *slots) {
      if (slot->subscribed) call(slot->handler);
    }
  }

  const std::shared_ptr<List> _list = std::make_shared<List>();
};

}  // namespace Ovra
