#include "platform/java/java_object.h"

#include "platform/base/format.h"
#include "platform/java/jni_calls.h"
#include "platform/java/reflection.h"

namespace Ovra {
namespace {

struct TextForm {
  std::string operator()(std::monostate) const { return "null"; }
  std::string operator()(const JavaObject& object) const { return object.Call<std::string>("toString"); }
  std::string operator()(const auto& plain) const { return Format("{}", plain); }
};

}  // namespace

void Detail::ThrowUnexpectedJavaType(std::string_view member) {
  throw JavaError(Format("The Java member '{}' gave a value of an unexpected type.", member));
}

JavaObject JavaObject::Retain(void* object) {
  JavaObject handle;
  if (object) handle._reference.reset(Jni::NewReference(object), Jni::DeleteReference);
  return handle;
}

JavaValue JavaObject::Invoke(std::string_view method, const JavaArguments& arguments) const {
  return Jni::InvokeBestFit(Jni::CallKind::Instance, *this, method, arguments);
}

std::string ToString(const JavaValue& value) { return std::visit(TextForm{}, value); }

}  // namespace Ovra
