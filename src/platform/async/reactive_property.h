#pragma once

#include <concepts>
#include <functional>
#include <utility>

#include "platform/async/event.h"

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
    _changed.Raise(value);  // Not the member: a handler may change it, or destroy the property.
  }

  // `handler` gets the present value at once, then every new one.
  Disposable Subscribe(std::function<void(const T&)> handler) const {
    Disposable subscription = _changed.Subscribe(handler);
    handler(T(_value));
    return subscription;
  }

 private:
  T _value{};
  mutable Event<const T&> _changed;
};

}  // namespace Ovra
