#include "platform/java/java_runtime.h"

#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/java/jni_calls.h"

namespace Ovra {
namespace {

struct HostObjects {
  void* vm = nullptr;
  JavaObject classLoader;
  JavaObject activity;
};

Synchronized<HostObjects>& TheHostObjects() {
  static auto& objects = MakeImmortal<Synchronized<HostObjects>>();
  return objects;
}

HostObjects RequireHostObjects() {
  HostObjects objects = TheHostObjects().Get();
  if (!objects.classLoader) Jni::ThrowNoMachine();
  return objects;
}

}  // namespace

void JavaRuntime::Connect(const JavaHost& host) {
  if (!host.vm) throw ArgumentNullError("vm");
  if (!host.classLoader) throw ArgumentNullError("classLoader");
  Jni::UseMachine(host.vm);
  TheHostObjects().Set({host.vm, JavaObject::Retain(host.classLoader), JavaObject::Retain(host.activity)});
}

bool JavaRuntime::IsConnected() { return static_cast<bool>(TheHostObjects().Get().classLoader); }
JavaObject JavaRuntime::ClassLoader() { return RequireHostObjects().classLoader; }
JavaObject JavaRuntime::CurrentActivity() { return RequireHostObjects().activity; }
void* JavaRuntime::Machine() { return RequireHostObjects().vm; }

}  // namespace Ovra
