#include "platform/java/java_class.h"

#include "platform/base/format.h"
#include "platform/java/java_runtime.h"
#include "platform/java/jni_calls.h"
#include "platform/java/reflection.h"

namespace Ovra {

JavaClass::JavaClass(std::string_view name) {
  // JNI's own look-up sees only the system's classes on a thread that Java did not start.
  const JavaArguments arguments{std::string(name), true, JavaRuntime::ClassLoader()};
  try {
    _class =
        std::get<JavaObject>(Jni::Invoke(Jni::CallKind::Static, Jni::SystemClass("java.lang.Class"), "forName",
                                         "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;", arguments));
  } catch (const JavaError&) {
    throw JavaError(Format("The Java class {} cannot be loaded.", name), std::current_exception());
  }
}

JavaObject JavaClass::New(const JavaArguments& arguments) const {
  return std::get<JavaObject>(Jni::InvokeBestFit(Jni::CallKind::Constructor, _class, "<init>", arguments));
}

JavaValue JavaClass::Invoke(std::string_view method, const JavaArguments& arguments) const {
  return Jni::InvokeBestFit(Jni::CallKind::Static, _class, method, arguments);
}

JavaValue JavaClass::Read(std::string_view field) const {
  const auto reflected =
      Jni::Call<JavaObject>(_class, "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;", {std::string(field)});
  return Jni::Unbox(Jni::Call<JavaObject>(reflected, "get", "(Ljava/lang/Object;)Ljava/lang/Object;", {JavaObject()}));
}

}  // namespace Ovra
