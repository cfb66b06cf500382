#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/java/java_object.h"

// JNI in terms of handles, for this folder alone. No function leaves a local reference or a pending exception behind:
// an exception becomes a JavaError, and a null handle where an object is needed a NullReferenceError. Any thread.
namespace Ovra::Jni {

// Takes a `JavaVM*`.
void UseMachine(void* vm);
[[noreturn]] void ThrowNoMachine();

// Global references, as `jobject`.
void* NewReference(void* object);
void DeleteReference(void* reference) noexcept;

// One of the classes that every loader sees, such as "java.lang.Integer".
JavaObject SystemClass(std::string_view name);
JavaObject ClassOf(const JavaObject& object);
bool IsAssignable(const JavaObject& fromClass, const JavaObject& toClass);

JavaObject NewString(std::string_view text);
std::string ReadString(const JavaObject& string);

// Of an array of objects. A null array has none.
std::vector<JavaObject> ElementsOf(const JavaObject& array);

enum class CallKind { Instance, Static, Constructor };

// Calls a member of `target`, which is a class unless the call is on an instance. The arguments must be what the JNI
// signature says. A result that is a reference comes as a handle, even a string or null.
JavaValue Invoke(CallKind kind, const JavaObject& target, std::string_view name, std::string_view signature,
                 const JavaArguments& arguments = {});

template <class Result>
Result Call(const JavaObject& object, std::string_view name, std::string_view signature,
            const JavaArguments& arguments = {}) {
  return std::get<Result>(Invoke(CallKind::Instance, object, name, signature, arguments));
}

// Makes `function` the body of a native method.
void BindNative(const JavaObject& ownerClass, std::string name, std::string signature, void* function);

}  // namespace Ovra::Jni
