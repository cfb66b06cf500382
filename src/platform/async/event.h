#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/async/disposable.h"
#include "platform/base/error.h"
#include "platform/base/mutex.h"

namespace Ovra {

// A multicast list. Every operation is safe from any thread and from inside a handler.
//
// A raise calls the handlers of that moment in order, on the raising thread and under no lock. It skips those that
// were unsubscribed in the meantime, but unsubscribing does not wait for a call in progress on another thread.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // The subscription lasts as long as the result, which may outlive the event.
  Disposable Subscribe(Handler handler) {
    if (!handler) throw ArgumentNullError("handler");
    const auto slot = std::make_shared<Slot>(std::move(handler));
    _list->Change([&](Slots& slots) { slots.push_back(slot); });
    return Disposable([weakList = std::weak_ptr(_list), weakSlot = std::weak_ptr(slot)] {
      const auto slot = weakSlot.lock();
      if (!slot) return;
      slot->subscribed = false;
      if (const auto list = weakList.lock()) list->Change([&](Slots& slots) { std::erase(slots, slot); });
    });
  }

  // An error from a handler ends the raise and reaches the caller.
  void Raise(Args... args) const {
    ForEach([&](const Handler& handler) { handler(args...); });
  }

  // An error from a handler goes to `onError`, and the next handler runs.
  void RaiseGuarded(const std::function<void(const std::exception_ptr&)>& onError, Args... args) const {
    ForEach([&](const Handler& handler) {
      try {
        handler(args...);
      } catch (...) {
        onError(std::current_exception());
      }
    });
  }

  void Clear() {
    _list->Change([](Slots& slots) {
      for (const auto& slot : std::exchange(slots, {})) slot->subscribed = false;
    });
  }

 private:
  struct Slot {
    explicit Slot(Handler handler) : handler(std::move(handler)) {}

    const Handler handler;
    std::atomic<bool> subscribed = true;
  };
  using Slots = std::vector<std::shared_ptr<Slot>>;

  struct List {
    Synchronized<std::shared_ptr<const Slots>> slots{std::make_shared<const Slots>()};

    // Copy on write. The old list dies outside the lock, because what its handlers captured may unsubscribe.
    void Change(auto edit) {
      const auto old = slots.With([&](std::shared_ptr<const Slots>& current) {
        auto copy = std::make_shared<Slots>(*current);
        edit(*copy);
        return std::exchange(current, std::move(copy));
      });
    }
  };

  void ForEach(auto call) const {
    const auto slots = _list->slots.Get();  // From here on a handler may even destroy the event.
    for (const auto& slot : *slots) {
      if (slot->subscribed) call(slot->handler);
    }
  }

  const std::shared_ptr<List> _list = std::make_shared<List>();
};

}  // namespace Ovra
