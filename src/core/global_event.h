#pragma once

#include <memory>

#include "platform/async/subject.h"
#include "platform/base/type_id.h"

namespace Assets::AOTScript {

// A publish and subscribe bus, keyed by the type named at the call and not by a message's own type. Main thread only.
class GlobalEvent {
 public:
  GlobalEvent() = delete;

  // Runs the subscribers inside this call; their errors reach the caller. Without any, the message is dropped.
  template <class T>
  static void Publish(const T& message) {
    // The bus alone owns the subject, so that a `Clear` from a subscriber also ends this delivery.
    if (auto* subject = static_cast<Ovra::Subject<T>*>(Find(typeid(T)))) subject->OnNext(message);
  }

  template <class T>
  static Ovra::Observable<T> Receive() {
    if (!Find(typeid(T))) Add(typeid(T), std::make_shared<Ovra::Subject<T>>());
    return *static_cast<Ovra::Subject<T>*>(Find(typeid(T)));
  }

  // Ends every subscription.
  static void Clear();

 private:
  static void* Find(Ovra::TypeId type);
  static void Add(Ovra::TypeId type, std::shared_ptr<void> subject);
};

}  // namespace Assets::AOTScript
