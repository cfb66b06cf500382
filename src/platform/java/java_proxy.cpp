#include "platform/java/java_proxy.h"

#include <jni.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>

#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/base/scope_exit.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_log.h"
#include "platform/java/java_class.h"
#include "platform/java/jni_calls.h"
#include "platform/java/reflection.h"

namespace Ovra {
namespace {

// A call may be stuck in Java code that is not ours, and that must not keep the application from quitting.
constexpr std::chrono::seconds QuitPatience{2};

// The proxies that Java may still call. Java knows them by number, so it never holds a pointer that could dangle.
class Registry {
 public:
  Registry() {
    Engine::JoiningThreads().Subscribe([this] { WaitForCalls(); }).Detach();
  }

  static Registry& Instance() {
    static Registry& registry = MakeImmortal<Registry>();
    return registry;
  }

  // Gives the NativeProxy that forwards to `proxy`.
  JavaObject Add(std::shared_ptr<JavaProxy> proxy, const JavaClass& handlerClass) {
    ForgetUnreachable();
    const std::int64_t id = ++_lastId;
    const JavaObject handler = handlerClass.New({id});
    Entry entry{std::move(proxy), JavaClass("java.lang.ref.WeakReference").New({handler})};
    Lock lock(_mutex);
    _entries.emplace(id, std::move(entry));
    return handler;
  }

  // The proxy to call, followed by `EndCall`, or nothing.
  std::shared_ptr<JavaProxy> BeginCall(std::int64_t id) {
    Lock lock(_mutex);
    const auto found = _entries.find(id);
    if (found == _entries.end() || Application::IsQuitting()) return nullptr;
    ++_callsInProgress;
    return found->second.proxy;
  }

  void EndCall() {
    Lock lock(_mutex);
    if (--_callsInProgress == 0) _idle.notify_all();
  }

 private:
  struct Entry {
    std::shared_ptr<JavaProxy> proxy;
    JavaObject weakHandler;
  };
  using Entries = std::map<std::int64_t, Entry>;

  void WaitForCalls() {
    Lock lock(_mutex);
    _idle.wait_for(_mutex, QuitPatience, [this]() OVRA_REQUIRES(_mutex) { return _callsInProgress == 0; });
  }

  Entries Snapshot() {
    Lock lock(_mutex);
    return _entries;
  }

  // Works on a copy, so that neither Java nor a proxy's destructor runs under the lock.
  void ForgetUnreachable() {
    for (const auto& [id, entry] : Snapshot()) {
      if (entry.weakHandler.Call<JavaObject>("get")) continue;
      Lock lock(_mutex);
      _entries.erase(id);
    }
  }

  std::atomic<std::int64_t> _lastId = 0;
  Mutex _mutex;
  Entries _entries OVRA_GUARDED_BY(_mutex);
  int _callsInProgress OVRA_GUARDED_BY(_mutex) = 0;
  std::condition_variable_any _idle;
};

// The body of NativeProxy.dispatch.
jobject JNICALL Dispatch(JNIEnv* env, jobject /*handler*/, jlong id, jstring methodName, jobjectArray args) noexcept {
  const std::shared_ptr<JavaProxy> proxy = Registry::Instance().BeginCall(id);
  if (!proxy) return nullptr;
  const ScopeExit endCall([] { Registry::Instance().EndCall(); });
  try {
    JavaArguments values;
    for (const JavaObject& arg : Jni::ElementsOf(JavaObject::Retain(args))) values.push_back(Jni::Unbox(arg));
    const JavaObject result = proxy->Invoke(Jni::ReadString(JavaObject::Retain(methodName)), values);
    return env->NewLocalRef(static_cast<jobject>(result.Native()));
  } catch (...) {
    EngineLog::WriteException(std::current_exception());
    return nullptr;
  }
}

JavaClass LoadHandlerClass() {
  const JavaClass handlerClass("ovra.NativeProxy");
  Jni::BindNative(handlerClass.AsObject(), "dispatch", "(JLjava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;",
                  reinterpret_cast<void*>(&Dispatch));
  return handlerClass;
}

}  // namespace

JavaObject JavaProxy::Expose(std::shared_ptr<JavaProxy> proxy) {
  if (!proxy) throw ArgumentNullError("proxy");
  static const JavaClass& handlerClass = MakeImmortal<JavaClass>(LoadHandlerClass());
  const JavaClass interface(proxy->_interfaceName);
  const JavaObject handler = Registry::Instance().Add(std::move(proxy), handlerClass);
  return handler.Call<JavaObject>("implement", {interface.AsObject()});
}

}  // namespace Ovra
