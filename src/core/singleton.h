#pragma once

#include <atomic>
#include <memory>

#include "platform/base/immortal.h"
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
      std::shared_ptr<T>& owner = Owner();
      owner = std::make_shared<T>();
      _instance = owner.get();  // Before the hook, which may ask for it.
      static_cast<Singleton&>(*owner).OnSingletonInit();
    }
    return *_instance;
  }

  // If `OnSingletonDestroy` throws, the instance stays.
  static void DestroyInstance() {
    Ovra::Lock lock(_lock);
    if (!_instance) return;
    static_cast<Singleton&>(*Owner()).OnSingletonDestroy();
    _instance = nullptr;
    Owner().reset();
  }

 protected:
  Singleton() = default;

  virtual void OnSingletonInit() {}
  virtual void OnSingletonDestroy() {}

 private:
  // Never destroyed either.
  static std::shared_ptr<T>& Owner() OVRA_REQUIRES(_lock) {
    static auto& owner = Ovra::MakeImmortal<std::shared_ptr<T>>();
    return owner;
  }

  static inline std::atomic<T*> _instance = nullptr;
  static inline Ovra::RecursiveMutex _lock;
};

}  // namespace Assets::AOTScript
