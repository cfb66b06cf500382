#pragma once

#include <string_view>

#include "platform/java/java_object.h"

namespace Ovra {

// A handle to a Java class, or to none. Results and errors are those of `JavaObject::Call`. Any thread.
class JavaClass {
 public:
  JavaClass() = default;

  // Loads and initialises a class, such as "android.os.Process", through the host's class loader.
  explicit JavaClass(std::string_view name);

  explicit operator bool() const { return static_cast<bool>(_class); }

  // The `java.lang.Class`.
  const JavaObject& AsObject() const { return _class; }

  JavaObject New(const JavaArguments& arguments = {}) const;

  template <class Result = void>
  Result CallStatic(std::string_view method, const JavaArguments& arguments = {}) const {
    return Detail::JavaResultAs<Result>(Invoke(method, arguments), method);
  }

  template <class Result>
  Result GetStatic(std::string_view field) const {
    return Detail::JavaResultAs<Result>(Read(field), field);
  }

 private:
  JavaValue Invoke(std::string_view method, const JavaArguments& arguments) const;
  JavaValue Read(std::string_view field) const;

  JavaObject _class;
};

}  // namespace Ovra
