#pragma once

#include <any>
#include <compare>
#include <typeinfo>

// The identity of types, and the casts that respect it. Any thread.
//
// With this toolchain the language goes by a type's name: `typeid`, `dynamic_cast` and `std::any_cast` all take two
// `struct Refresh` in the unnamed namespaces of two files for one type. Nothing here does, and a type that modules
// share through a header is still one type.
namespace Ovra {

// A type as a value, made from `typeid`.
class TypeId {
 public:
  TypeId(const std::type_info& info) : _info(&info) {}

  const std::type_info& Info() const { return *_info; }

  std::strong_ordering operator<=>(const TypeId& other) const;
  bool operator==(const TypeId& other) const { return *this <=> other == 0; }

 private:
  const std::type_info* _info;
};

namespace Detail {

// The part of `object`, which is a `type`, that is a `wanted`: all of it, one of its bases, or null.
const void* FindPart(const void* object, TypeId type, TypeId wanted);

}  // namespace Detail

// In place of `dynamic_cast`.
template <class To, class From>
To* DynamicCast(From* object) {
  To* const named = dynamic_cast<To*>(object);
  return named && Detail::FindPart(dynamic_cast<const void*>(object), typeid(*object), typeid(To)) ? named : nullptr;
}

// In place of `std::any_cast`. Null unless `any` holds exactly a T.
template <class T>
const T* AnyCast(const std::any& any) {
  return TypeId(any.type()) == TypeId(typeid(T)) ? std::any_cast<T>(&any) : nullptr;
}

}  // namespace Ovra
