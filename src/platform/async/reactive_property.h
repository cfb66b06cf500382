#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/async/event.h"
#include "platform/base/shared_function.h"

namespace Ovra {

// A value that tells its subscribers of every change. One thread at a time.
template <std::equality_comparable T>
class ReactiveProperty {
 public:
  ReactiveProperty() = default;
  explicit ReactiveProperty(T value) : _value(std::move(value)) {}

  const T& Value() const { return _value; }

  // An equal value changes nothing and tells nobody.
  void SetValue(T value) {
    if (value == _value) return;
    _value = value;
    _changed.Raise(++*_changeCount, value);  // Not the member: a handler may change it, or destroy the property.
  }

  // `handler` gets the present value at once, then every new one, but for those that an earlier handler has replaced:
  // the last value it gets is always the property's.
  Disposable Subscribe(SharedFunction<void(const T&)> handler) const {
    if (!handler) throw ArgumentNullError("handler");
    Disposable subscription =
        _changed.Subscribe([handler, changeCount = _changeCount](std::uint64_t change, const T& value) {
          if (change == *changeCount) handler(value);
        });
    handler(T(_value));
    return subscription;
  }

 private:
  T _value{};
  std::shared_ptr<std::uint64_t> _changeCount = std::make_shared<std::uint64_t>(0);  // Also for the handlers.
  mutable Event<std::uint64_t, const T&> _changed;
};

}  // namespace Ovra
