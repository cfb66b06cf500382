#include "support/java_test.h"

#include <jni.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/java/java_runtime.h"

// The machine raises and handles SIGSEGV in the normal course of its work.
extern "C" const char* __asan_default_options() { return "handle_segv=0"; }
extern "C" const char* __tsan_default_options() { return "handle_segv=0"; }

// Only what comes from the machine's own allocator and its jar reader, neither of which ever calls us. Naming libjvm.so
// would also hide our leaks in calls from Java.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:^os::malloc\n"
         "leak:^os::realloc\n"
         "leak:libzip.so\n"
         "leak:libz.so\n";
}

// Only the C library calls that the machine makes itself. Our code is checked on Java's threads as on any other, and
// gets no credit for Java's locks.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libjvm.so\n"
         "called_from_lib:libjava.so\n"
         "called_from_lib:libjimage.so\n"
         "called_from_lib:libnio.so\n"
         "called_from_lib:libzip.so\n";
}

namespace Ovra::Testing {
namespace {

Synchronized<std::string>& Complaints() {
  static auto& complaints = *new Synchronized<std::string>;
  return complaints;
}

// The machine prints through this, and has nothing to say while all is well.
jint JNICALL Complain(FILE* /*stream*/, const char* format, va_list arguments) {
  std::array<char, 2048> text{};
  const int size = std::vsnprintf(text.data(), text.size(), format, arguments);
  std::fputs(text.data(), stderr);  // At once: a fatal complaint ends the process.
  Complaints().With([&](std::string& all) { all += text.data(); });
  return size;
}

JNIEnv& StartMachine(JavaVM*& vm) {
  std::vector<JavaVMOption> options;
  for (const char* option : {"-Xcheck:jni", "-Xint", "-Xrs", "-Xmx64m", "-XX:+UseSerialGC", "-XX:-UsePerfData",
                             "-XX:+DisableAttachMechanism"}) {
    options.push_back({const_cast<char*>(option), nullptr});
  }
  options.push_back({const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&Complain)});
  JavaVMInitArgs arguments{JNI_VERSION_1_6, static_cast<jint>(options.size()), options.data(), JNI_FALSE};
  void* env = nullptr;
  if (JNI_CreateJavaVM(&vm, &env, &arguments) != JNI_OK) throw std::runtime_error("Java did not start.");
  return *static_cast<JNIEnv*>(env);
}

jobject SystemClassLoader(JNIEnv& env) {
  const jclass type = env.FindClass("java/lang/ClassLoader");
  const jmethodID getter = env.GetStaticMethodID(type, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
  const jobject loader = env.CallStaticObjectMethod(type, getter);
  if (env.ExceptionCheck()) throw std::runtime_error("Java has no class loader.");
  return loader;
}

JavaObject NewClassLoader(const std::vector<std::filesystem::path>& jars) {
  const JavaClass arrays("java.lang.reflect.Array");
  const auto count = static_cast<std::int32_t>(jars.size());
  const auto urls = arrays.CallStatic<JavaObject>("newInstance", {JavaClass("java.net.URL").AsObject(), count});
  for (std::int32_t i = 0; i < count; ++i) {
    const JavaObject file = JavaClass("java.io.File").New({jars[i].string()});
    arrays.CallStatic("set", {urls, i, file.Call<JavaObject>("toURI").Call<JavaObject>("toURL")});
  }
  return JavaClass("java.net.URLClassLoader").New({urls});
}

}  // namespace

JavaTest::JavaTest(const std::filesystem::path& jar) {
  JavaVM* vm = nullptr;
  JNIEnv& env = StartMachine(vm);
  _vm = vm;
  JavaRuntime::Connect({.vm = _vm, .classLoader = SystemClassLoader(env)});
  JavaRuntime::Connect({.vm = _vm, .classLoader = NewClassLoader({OVRA_JAR, jar}).Native()});
}

void JavaTest::TearDown() {
  EngineTest::TearDown();
  EXPECT_EQ(Complaints().Get(), "");
}

void JavaTest::SetActivity(const JavaObject& activity) const {
  JavaRuntime::Connect({.vm = _vm, .classLoader = JavaRuntime::ClassLoader().Native(), .activity = activity.Native()});
}

void JavaTest::AwaitCollection(const JavaObject& reference) const {
  StepUntil([&] {
    JavaClass("java.lang.System").CallStatic("gc");
    return !reference.Call<JavaObject>("get");
  });
}

}  // namespace Ovra::Testing
