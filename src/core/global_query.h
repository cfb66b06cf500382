#pragma once

#include <any>
#include <functional>
#include <memory>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/type_id.h"

namespace Assets::AOTScript {

// Questions that one module asks and another answers at once: one handler per request type. Main thread only.
class GlobalQuery {
 public:
  template <class TReq, class TRes>
  using Handler = std::function<TRes(const TReq&)>;

  GlobalQuery() = delete;

  // Replaces an earlier handler, with a warning.
  template <class TReq, class TRes>
  static void Register(Handler<TReq, TRes> handler) {
    if (!handler) throw Ovra::ArgumentNullError("handler");
    Store(typeid(TReq), std::make_shared<std::any>(std::move(handler)));
  }

  template <class TReq>
  static void Unregister() {
    Remove(typeid(TReq));
  }

  template <class TReq>
  static bool HasHandler() {
    return Find(typeid(TReq)) != nullptr;
  }

  // False, with a default result, if there is no handler or it gives another type. A handler's error reaches the
  // caller.
  template <class TReq, class TRes>
  static bool TryCall(const TReq& request, TRes& result) {
    const auto stored = Find(typeid(TReq));  // Shared, so that the handler may unregister itself.
    const auto* handler = stored ? Ovra::AnyCast<Handler<TReq, TRes>>(*stored) : nullptr;
    if (stored && !handler) LogMismatch(typeid(TReq));
    result = handler ? (*handler)(request) : TRes{};
    return handler != nullptr;
  }

  // Where `TryCall` is false, logs an error and gives the default.
  template <class TReq, class TRes>
  static TRes Call(const TReq& request) {
    TRes result{};
    if (!TryCall(request, result)) LogUnanswered(typeid(TReq));
    return result;
  }

 private:
  static std::shared_ptr<const std::any> Find(Ovra::TypeId request);
  static void Store(Ovra::TypeId request, std::shared_ptr<const std::any> handler);
  static void Remove(Ovra::TypeId request);
  static void LogMismatch(Ovra::TypeId request);
  static void LogUnanswered(Ovra::TypeId request);
};

}  // namespace Assets::AOTScript
