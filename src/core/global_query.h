#pragma once

#include <functional>
#include <utility>

#include "platform/base/any_shared.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace Assets::AOTScript {

// Questions that one module asks and another answers at once: one handler per request type. A text is a
// `std::string`, however it is spelled. Main thread only.
class GlobalQuery {
 public:
  template <class TReq, class TRes>
  using Handler = std::function<TRes(const Ovra::SelfContained<TReq>&)>;

  GlobalQuery() = delete;

  // Replaces an earlier handler, with a warning.
  template <class TReq, class TRes>
  static void Register(Handler<TReq, TRes> handler) {
    if (!handler) throw Ovra::ArgumentNullError("handler");
    Store(Key<TReq>(), Ovra::ShareCopy(std::move(handler)));
  }

  template <class TReq>
  static void Unregister() {
    Remove(Key<TReq>());
  }

  template <class TReq>
  static bool HasHandler() {
    return static_cast<bool>(Find(Key<TReq>()));
  }

  // False, with a default result, if there is no handler or it gives another type. A handler's error reaches the
  // caller.
  template <class TReq, class TRes>
  static bool TryCall(const TReq& request, TRes& result) {
    const Ovra::AnyShared stored = Find(Key<TReq>());  // Held, so that the handler may unregister itself.
    const auto handler = stored.AsCopy<Handler<TReq, TRes>>();
    if (stored && !handler) LogMismatch(Key<TReq>());
    result = handler ? (*handler)(Ovra::ToSelfContained(request)) : TRes{};
    return handler != nullptr;
  }

  // Where `TryCall` is false, logs an error and gives the default.
  template <class TReq, class TRes>
  static TRes Call(const TReq& request) {
    TRes result{};
    if (!TryCall(request, result)) LogUnanswered(Key<TReq>());
    return result;
  }

 private:
  template <class TReq>
  static Ovra::TypeId Key() {
    return typeid(Ovra::SelfContained<TReq>);
  }

  static Ovra::AnyShared Find(Ovra::TypeId request);
  static void Store(Ovra::TypeId request, Ovra::AnyShared handler);
  static void Remove(Ovra::TypeId request);
  static void LogMismatch(Ovra::TypeId request);
  static void LogUnanswered(Ovra::TypeId request);
};

}  // namespace Assets::AOTScript
