#pragma once

#include <memory>
#include <type_traits>

#include "platform/base/type_id.h"

namespace Ovra {

// Shared ownership of an object of any type, or of nothing.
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

  // The object if it is a T or derives from one, or null. What came as const is given only as const.
  template <class T>
  std::shared_ptr<T> As() const {
    if (!_object || (_isConst && !std::is_const_v<T>)) return nullptr;
    void* const part = const_cast<void*>(Detail::FindPart(_object.get(), _type, typeid(T)));
    return part ? std::shared_ptr<T>(_object, static_cast<T*>(part)) : nullptr;
  }

 private:
  std::shared_ptr<const void> _object;
  TypeId _type = typeid(void);
  bool _isConst = false;
};

}  // namespace Ovra
