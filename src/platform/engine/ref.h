#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/base/type_id.h"

namespace Ovra {

class Object;

namespace Detail {

bool IsAlive(const Object* object);
[[noreturn]] void ThrowNullReference(TypeId type);

}  // namespace Detail

// Shared ownership of an engine object that tests false once the object is destroyed.
//
// The memory of a destroyed object stays valid while a Ref holds it. Using a Ref that holds nothing throws
// NullReferenceError. Two components that hold each other must let go in `OnDestroy`, or neither is ever freed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}

  // Joins the owners of an engine object, such as `this`. Holds nothing in its constructor or destructor.
  Ref(T* object) : _object(object ? object->weak_from_this().lock() : nullptr) {}

  template <class Derived>
    requires(!std::same_as<Derived, T> && std::derived_from<Derived, T>)
  Ref(Ref<Derived> other) : _object(std::move(other._object)) {}

  explicit operator bool() const { return Detail::IsAlive(_object.get()); }

  // Also an object that is destroyed.
  T* Get() const { return static_cast<T*>(_object.get()); }

  T& operator*() const {
    if (!_object) Detail::ThrowNullReference(typeid(T));
    return *Get();
  }
  T* operator->() const { return &**this; }

  // As `*`, but a destroyed object counts as none too: for what must not answer once it is gone.
  T& Live() const {
    if (!*this) Detail::ThrowNullReference(typeid(T));
    return *Get();
  }

  // The same object if it is a U, or nothing.
  template <class U>
  Ref<U> As() const {
    return DynamicCast<U>(_object.get());
  }

  // Identity.
  template <class U>
  bool operator==(const Ref<U>& other) const {
    return _object == other._object;
  }

  // It would be false for a destroyed object. Test the Ref itself.
  bool operator==(std::nullptr_t) const = delete;

 private:
  template <class U>
  friend class Ref;

  std::shared_ptr<Object> _object;
};

}  // namespace Ovra
