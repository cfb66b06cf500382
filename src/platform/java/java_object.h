#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/error.h"

namespace Ovra {

// Java threw, with this message, or it lacks the class or the member that was asked for.
class JavaError : public Error {
 public:
  using Error::Error;
};

class JavaObject;

// What crosses between the two languages. The first alternative is null. Strings and boxed primitives arrive as plain
// values, bytes and shorts among them as 32-bit integers.
using JavaValue =
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string, JavaObject>;
using JavaArguments = std::vector<JavaValue>;

namespace Detail {

[[noreturn]] void ThrowUnexpectedJavaType(std::string_view member);

template <class T>
T JavaResultAs(auto value, std::string_view member) {
  if constexpr (!std::is_void_v<T>) {
    if (T* const typed = std::get_if<T>(&value)) return std::move(*typed);
    if (std::is_class_v<T> && std::holds_alternative<std::monostate>(value)) return T{};
    ThrowUnexpectedJavaType(member);
  }
}

}  // namespace Detail

// A handle to a Java object, or to null. Its copies share one reference, which the last of them releases. Any thread.
class JavaObject {
 public:
  JavaObject() = default;

  // Takes a reference of its own to a `jobject`, which may be null.
  static JavaObject Retain(void* object);

  // The `jobject`, valid as long as this handle.
  void* Native() const { return _reference.get(); }

  explicit operator bool() const { return _reference != nullptr; }

  // Calls the public method that fits the arguments best. `Result` is void, which drops any result, or an alternative
  // of `JavaValue`; a null result is the empty text or the null handle. Throws JavaError, and NullReferenceError on the
  // null handle.
  template <class Result = void>
  Result Call(std::string_view method, const JavaArguments& arguments = {}) const {
    return Detail::JavaResultAs<Result>(Invoke(method, arguments), method);
  }

 private:
  JavaValue Invoke(std::string_view method, const JavaArguments& arguments) const;

  std::shared_ptr<void> _reference;
};

// The text form of a value: "null", a number, a text as it is, or what an object's `toString` answers or throws.
std::string ToString(const JavaValue& value);

}  // namespace Ovra
