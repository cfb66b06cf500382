#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/base/text.h"
#include "platform/base/type_id.h"

namespace Ovra {

// Shared ownership of an object of any type, or of nothing.
//
// It is how whatever keeps values of any type keeps them. A shared object is shared, and can be had as any of its
// bases. Anything else is a copy, kept as its `SelfContained` type, which is also its key: so "hero", a view and a
// `std::string` are one text. A copy can be had only as exactly that type.
class AnyShared {
 public:
  AnyShared() = default;

  template <class T>
  AnyShared(const std::shared_ptr<T>& object) : _object(object), _type(typeid(T)), _isConst(std::is_const_v<T>) {
    if constexpr (std::is_polymorphic_v<T>) {
      if (const T* const part = object.get()) {
        _object = {object, dynamic_cast<const void*>(part)};
        _type = typeid(*part);
      }
    }
  }

  // The object's own type, whatever it was handed over as.
  TypeId Type() const { return _type; }

  explicit operator bool() const { return _object != nullptr; }

  // The object if it is a T or derives from one, or null. What came as const is given only as const.
  template <class T>
  std::shared_ptr<T> As() const {
    if (!_object || (_isConst && !std::is_const_v<T>)) return nullptr;
    void* const part = const_cast<void*>(Detail::FindPart(_object.get(), _type, typeid(T)));
    return part ? std::shared_ptr<T>(_object, static_cast<T*>(part)) : nullptr;
  }

  // The copy that `ShareCopy` made of a T, or null.
  template <class T>
  std::shared_ptr<const SelfContained<T>> AsCopy() const {
    return _type == typeid(SelfContained<T>) ? As<const SelfContained<T>>() : nullptr;
  }

 private:
  std::shared_ptr<const void> _object;
  TypeId _type = typeid(void);
  bool _isConst = false;
};

// A copy of `value` to share, as it is kept: a null text is the empty text.
template <class T>
std::shared_ptr<SelfContained<T>> ShareCopy(T value) {
  if constexpr (BorrowedText<T>) {
    return std::make_shared<SelfContained<T>>(ToSelfContained(value));
  } else {
    return std::make_shared<SelfContained<T>>(std::move(value));
  }
}

}  // namespace Ovra
