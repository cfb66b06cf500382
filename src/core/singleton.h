#pragma once

#include <atomic>
#include <memory>

#include "platform/base/mutex.h"

namespace Assets::AOTScript {

// The base of a plain service with one instance. T is the derived class, with a public default constructor.
//
// Any thread may ask for the instance, and may get it while `OnSingletonInit` still runs on another. The instance is
// not destroyed at exit, since it may hold code of a module or be needed by other statics.
template <class T>
class Singleton : public std::enable_shared_from_this<T> {
 public:
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;
  virtual ~Singleton() = default;

  // Valid until `DestroyInstance`. A member coroutine outlasts that by holding `shared_from_this()`.
  static T& Instance() {
    if (T* instance = _instance) return *instance;
    Ovra::Lock lock(_lock);
    if (!_instance) {
      _owner = std::make_shared<T>();
      _instance = _owner.get();  // Before the hook, which may ask for it.
      static_cast<Singleton&>(*_owner).OnSingletonInit();
    }
    return *_instance;
  }

  // If `OnSingletonDestroy` throws, the instance stays.
  static void DestroyInstance() {
    Ovra::Lock lock(_lock);
    if (!_instance) return;
    static_cast<Singleton&>(*_owner).OnSingletonDestroy();
    _instance = nullptr;
    _owner.reset();
  }

 protected:
  Singleton() = default;

  virtual void OnSingletonInit() {}
  virtual void OnSingletonDestroy() {}

 private:
  static inline std::atomic<T*> _instance = nullptr;
  static inline Ovra::RecursiveMutex _lock;
  [[clang::no_destroy]] static inline std::shared_ptr<T> _owner OVRA_GUARDED_BY(_lock);
};

}  // namespace Assets::AOTScript
