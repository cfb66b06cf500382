#pragma once

#include <memory>

#include "platform/async/subject.h"
#include "platform/base/text.h"
#include "platform/base/type_id.h"

namespace Assets::AOTScript {

// A publish and subscribe bus, keyed by the type named at the call and not by a message's own type. A text is a
// `std::string`, however it is spelled. Main thread only.
class GlobalEvent {
 public:
  GlobalEvent() = delete;

  // Runs the subscribers inside this call; their errors reach the caller. Without any, the message is dropped.
  template <class T>
  static void Publish(const T& message) {
    // The bus alone owns the subject, so that a `Clear` from a subscriber also ends this delivery.
    if (auto* subject = Find<T>()) subject->OnNext(Ovra::ToSelfContained(message));
  }

  template <class T>
  static Ovra::Observable<Ovra::SelfContained<T>> Receive() {
    using Message = Ovra::SelfContained<T>;
    if (!Find<T>()) Add(typeid(Message), std::make_shared<Ovra::Subject<Message>>());
    return *Find<T>();
  }

  // Ends every subscription.
  static void Clear();

 private:
  template <class T>
  static Ovra::Subject<Ovra::SelfContained<T>>* Find() {
    return static_cast<Ovra::Subject<Ovra::SelfContained<T>>*>(Find(typeid(Ovra::SelfContained<T>)));
  }

  static void* Find(Ovra::TypeId type);
  static void Add(Ovra::TypeId type, std::shared_ptr<void> subject);
};

}  // namespace Assets::AOTScript
