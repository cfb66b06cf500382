#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/async/event.h"

namespace Ovra {

// The value of a notification that carries nothing.
struct Unit {};

// The listening side of a subject. A cheap handle: copies mean the same stream, and may outlive the subject.
template <class T>
class Observable {
 public:
  Disposable Subscribe(std::function<void(const T&)> handler) const { return _event->Subscribe(std::move(handler)); }

  bool operator==(const Observable&) const = default;

 protected:
  Observable() = default;

  std::shared_ptr<Event<const T&>> _event = std::make_shared<Event<const T&>>();
};

// Forwards each value to the subscribers of that moment, without replay. Threads and errors are those of `Event`.
template <class T>
class Subject : public Observable<T> {
 public:
  Subject() = default;
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

  // Ends all subscriptions, also for a value that is being delivered.
  ~Subject() { this->_event->Clear(); }

  void OnNext(const T& value) const { this->_event->Raise(value); }
};

}  // namespace Ovra
