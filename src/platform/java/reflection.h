#pragma once

#include <string_view>

#include "platform/java/jni_calls.h"

// Calls without signatures, for this folder alone. Any thread.
namespace Ovra::Jni {

// `Invoke` of the most specific public member that takes the arguments. A primitive fits its own type, and otherwise
// whatever its box fits; it is never widened. The result of a method is unboxed.
JavaValue InvokeBestFit(CallKind kind, const JavaObject& target, std::string_view name, const JavaArguments& arguments);

// Null, a string or a boxed number or boolean as a plain value. Any other object stays a handle.
JavaValue Unbox(const JavaObject& object);

}  // namespace Ovra::Jni
