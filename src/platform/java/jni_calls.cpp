#include "platform/java/jni_calls.h"

#include <jni.h>
#include <pthread.h>

#include <atomic>
#include <optional>
#include <utility>

#include "platform/base/scope_exit.h"
#include "platform/base/text.h"

namespace Ovra::Jni {
namespace {

// The one declaration in which Android's jni.h differs from the JDK's.
#ifdef __ANDROID__
using AttachedEnv = JNIEnv*;
#else
using AttachedEnv = void*;
#endif

std::atomic<JavaVM*> machine = nullptr;

// A key rather than a thread_local, whose destructor could run before that of a thread_local handle.
void DetachWhenThreadEnds(JavaVM* vm) {
  static const pthread_key_t key = [] {
    pthread_key_t created{};
    const auto detach = [](void* attachedTo) { static_cast<JavaVM*>(attachedTo)->DetachCurrentThread(); };
    if (pthread_key_create(&created, detach) != 0) throw JavaError("No thread-local key is left for Java.");
    return created;
  }();
  pthread_setspecific(key, vm);
}

JNIEnv& Env() {
  JavaVM* const vm = machine;
  if (!vm) ThrowNoMachine();
  if (void* known = nullptr; vm->GetEnv(&known, JNI_VERSION_1_6) == JNI_OK) return *static_cast<JNIEnv*>(known);

  DetachWhenThreadEnds(vm);
  AttachedEnv attached = nullptr;
  if (vm->AttachCurrentThreadAsDaemon(&attached, nullptr) != JNI_OK) {
    throw JavaError("This thread cannot be attached to the Java virtual machine.");
  }
  return *static_cast<JNIEnv*>(attached);
}

template <class Reference = jobject>
Reference Require(const JavaObject& handle) {
  if (!handle) throw NullReferenceError("The Java handle is null.");
  return static_cast<Reference>(handle.Native());
}

// Trades a local reference for a handle. A native thread never returns to Java, so nobody else would free it.
JavaObject Adopt(JNIEnv& env, jobject local) {
  const ScopeExit release([&] { env.DeleteLocalRef(local); });
  return JavaObject::Retain(local);
}

// Does not go through `Invoke`, or an exception that throws when it is asked would be asked about for ever.
std::optional<std::string> AskThrowable(JNIEnv& env, const JavaObject& throwable, const char* getter) {
  const jmethodID method = env.GetMethodID(Require<jclass>(ClassOf(throwable)), getter, "()Ljava/lang/String;");
  const jobject text = method ? env.CallObjectMethod(Require(throwable), method) : nullptr;
  if (env.ExceptionCheck()) {
    env.ExceptionClear();
    return std::nullopt;
  }
  return text ? std::optional(ReadString(Adopt(env, text))) : std::nullopt;
}

// With class, message and causes, as Java prints it.
std::optional<std::string> StackTraceOf(const JavaObject& throwable) {
  thread_local bool isPrinting = false;  // An exception from the printing is not printed in turn.
  if (std::exchange(isPrinting, true)) return std::nullopt;
  const ScopeExit done([] { isPrinting = false; });
  const auto create = [](std::string_view name, std::string_view signature, const JavaArguments& arguments) {
    return std::get<JavaObject>(Invoke(CallKind::Constructor, SystemClass(name), "<init>", signature, arguments));
  };
  try {
    const JavaObject text = create("java.io.StringWriter", "()V", {});
    const JavaObject printer = create("java.io.PrintWriter", "(Ljava/io/Writer;)V", {text});
    Invoke(CallKind::Instance, throwable, "printStackTrace", "(Ljava/io/PrintWriter;)V", {printer});
    return std::string(Trim(ReadString(Call<JavaObject>(text, "toString", "()Ljava/lang/String;"))));
  } catch (const JavaError&) {
    return std::nullopt;
  }
}

void ThrowIfPending(JNIEnv& env) {
  if (!env.ExceptionCheck()) return;
  const jthrowable pending = env.ExceptionOccurred();
  env.ExceptionClear();
  const JavaObject throwable = Adopt(env, pending);

  // The message stays bare. The cause keeps the rest for the error's full text.
  const std::string headline = AskThrowable(env, throwable, "toString").value_or("Unknown Java exception.");
  throw JavaError(AskThrowable(env, throwable, "getMessage").value_or(headline),
                  std::make_exception_ptr(JavaError(StackTraceOf(throwable).value_or(headline))));
}

JavaObject AdoptResult(JNIEnv& env, jobject local) {
  ThrowIfPending(env);
  return Adopt(env, local);
}

// Arguments as JNI takes them. Owns the strings that it makes.
class PackedArguments {
 public:
  explicit PackedArguments(const JavaArguments& arguments) {
    for (const JavaValue& argument : arguments) {
      _values.push_back(std::visit([this](const auto& value) { return Pack(value); }, argument));
    }
  }

  const jvalue* Values() const { return _values.data(); }

 private:
  jvalue Pack(std::monostate) { return {.l = nullptr}; }
  jvalue Pack(bool value) { return {.z = value}; }
  jvalue Pack(std::int32_t value) { return {.i = value}; }
  jvalue Pack(std::int64_t value) { return {.j = value}; }
  jvalue Pack(float value) { return {.f = value}; }
  jvalue Pack(double value) { return {.d = value}; }
  jvalue Pack(const std::string& text) { return Pack(_strings.emplace_back(NewString(text))); }
  jvalue Pack(const JavaObject& object) { return {.l = static_cast<jobject>(object.Native())}; }

  std::vector<jvalue> _values;
  std::vector<JavaObject> _strings;
};

// JNI has a pair of functions for each type of result. `call` runs the right one of the pair that it is given.
JavaValue CallForResult(JNIEnv& env, char resultType, auto call) {
  switch (resultType) {
    case 'V':
      call(&JNIEnv::CallVoidMethodA, &JNIEnv::CallStaticVoidMethodA);
      return {};
    case 'Z':
      return call(&JNIEnv::CallBooleanMethodA, &JNIEnv::CallStaticBooleanMethodA) != JNI_FALSE;
    case 'B':
      return std::int32_t{call(&JNIEnv::CallByteMethodA, &JNIEnv::CallStaticByteMethodA)};
    case 'C':
      return std::int32_t{call(&JNIEnv::CallCharMethodA, &JNIEnv::CallStaticCharMethodA)};
    case 'S':
      return std::int32_t{call(&JNIEnv::CallShortMethodA, &JNIEnv::CallStaticShortMethodA)};
    case 'I':
      return std::int32_t{call(&JNIEnv::CallIntMethodA, &JNIEnv::CallStaticIntMethodA)};
    case 'J':
      return std::int64_t{call(&JNIEnv::CallLongMethodA, &JNIEnv::CallStaticLongMethodA)};
    case 'F':
      return call(&JNIEnv::CallFloatMethodA, &JNIEnv::CallStaticFloatMethodA);
    case 'D':
      return call(&JNIEnv::CallDoubleMethodA, &JNIEnv::CallStaticDoubleMethodA);
    default:
      return AdoptResult(env, call(&JNIEnv::CallObjectMethodA, &JNIEnv::CallStaticObjectMethodA));
  }
}

}  // namespace

void UseMachine(void* vm) { machine = static_cast<JavaVM*>(vm); }

void ThrowNoMachine() { throw InvalidOperationError("Java is not available: the host has no Java virtual machine."); }

void* NewReference(void* object) {
  JNIEnv& env = Env();
  if (const jobject reference = env.NewGlobalRef(static_cast<jobject>(object))) return reference;
  env.ExceptionClear();
  throw JavaError("The Java virtual machine has no room for another reference.");
}

void DeleteReference(void* reference) noexcept {
  try {
    Env().DeleteGlobalRef(static_cast<jobject>(reference));
  } catch (const JavaError&) {
    // A machine that takes no more threads is going down, and its references with it.
  }
}

JavaObject SystemClass(std::string_view name) {
  JNIEnv& env = Env();
  return AdoptResult(env, env.FindClass(ReplaceAll(name, ".", "/").c_str()));
}

JavaObject ClassOf(const JavaObject& object) {
  JNIEnv& env = Env();
  return Adopt(env, env.GetObjectClass(Require(object)));
}

bool IsAssignable(const JavaObject& fromClass, const JavaObject& toClass) {
  return Env().IsAssignableFrom(Require<jclass>(fromClass), Require<jclass>(toClass));
}

// Strings cross as UTF-16: JNI's own UTF-8 is a variant that garbles emoji and aborts on invalid bytes.
JavaObject NewString(std::string_view text) {
  JNIEnv& env = Env();
  const std::u16string units = ToUtf16(text);
  return AdoptResult(env,
                     env.NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size())));
}

std::string ReadString(const JavaObject& string) {
  JNIEnv& env = Env();
  const jsize length = env.GetStringLength(Require<jstring>(string));
  std::u16string units(length, u'\0');
  env.GetStringRegion(Require<jstring>(string), 0, length, reinterpret_cast<jchar*>(units.data()));
  return ToUtf8(units);
}

std::vector<JavaObject> ElementsOf(const JavaObject& array) {
  if (!array) return {};
  JNIEnv& env = Env();
  const auto native = Require<jobjectArray>(array);
  std::vector<JavaObject> elements;
  for (jsize i = 0, count = env.GetArrayLength(native); i < count; ++i) {
    elements.push_back(AdoptResult(env, env.GetObjectArrayElement(native, i)));
  }
  return elements;
}

JavaValue Invoke(CallKind kind, const JavaObject& target, std::string_view name, std::string_view signature,
                 const JavaArguments& arguments) {
  JNIEnv& env = Env();
  const JavaObject owner = kind == CallKind::Instance ? ClassOf(target) : target;
  const auto ownerClass = Require<jclass>(owner);
  const auto find = kind == CallKind::Static ? &JNIEnv::GetStaticMethodID : &JNIEnv::GetMethodID;
  const jmethodID method = (env.*find)(ownerClass, std::string(name).c_str(), std::string(signature).c_str());
  ThrowIfPending(env);

  const PackedArguments packed(arguments);
  if (kind == CallKind::Constructor) return AdoptResult(env, env.NewObjectA(ownerClass, method, packed.Values()));

  JavaValue result = CallForResult(env, signature[signature.find(')') + 1], [&](auto onInstance, auto onClass) {
    return kind == CallKind::Static ? (env.*onClass)(ownerClass, method, packed.Values())
                                    : (env.*onInstance)(Require(target), method, packed.Values());
  });
  ThrowIfPending(env);
  return result;
}

void BindNative(const JavaObject& ownerClass, std::string name, std::string signature, void* function) {
  JNIEnv& env = Env();
  const JNINativeMethod method{name.data(), signature.data(), function};
  env.RegisterNatives(Require<jclass>(ownerClass), &method, 1);
  ThrowIfPending(env);
}

}  // namespace Ovra::Jni
