#pragma once

#include <mutex>
#include <utility>

// Clang's thread-safety annotations. The standard mutexes carry none, hence the thin wrappers below.
#define OVRA_CAPABILITY __attribute__((capability("mutex")))
#define OVRA_SCOPED_CAPABILITY __attribute__((scoped_lockable))
#define OVRA_GUARDED_BY(mutex) __attribute__((guarded_by(mutex)))
#define OVRA_REQUIRES(...) __attribute__((requires_capability(__VA_ARGS__)))
#define OVRA_EXCLUDES(...) __attribute__((locks_excluded(__VA_ARGS__)))
#define OVRA_ACQUIRE(...) __attribute__((acquire_capability(__VA_ARGS__)))
#define OVRA_RELEASE(...) __attribute__((release_capability(__VA_ARGS__)))
#define OVRA_UNLOCKED_ACCESS __attribute__((no_thread_safety_analysis))

namespace Ovra {

// To wait on one, hand the mutex itself to a `std::condition_variable_any`.
template <class Native>
class OVRA_CAPABILITY BasicMutex {
 public:
  void lock() OVRA_ACQUIRE() { _native.lock(); }
  void unlock() OVRA_RELEASE() { _native.unlock(); }

 private:
  Native _native;
};

using Mutex = BasicMutex<std::mutex>;
using RecursiveMutex = BasicMutex<std::recursive_mutex>;

// Holds a mutex for a scope.
template <class Native>
class OVRA_SCOPED_CAPABILITY Lock {
 public:
  [[nodiscard]] explicit Lock(BasicMutex<Native>& mutex) OVRA_ACQUIRE(mutex) : _mutex(mutex) { _mutex.lock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() OVRA_RELEASE() { _mutex.unlock(); }

 private:
  BasicMutex<Native>& _mutex;
};

// A value that any thread may read or replace. Readers get a snapshot.
template <class T>
class Synchronized {
 public:
  Synchronized() = default;
  explicit Synchronized(T value) : _value(std::move(value)) {}

  T Get() const {
    Lock lock(_mutex);
    return _value;
  }

  void Set(T value) {
    Lock lock(_mutex);
    std::swap(_value, value);  // The old value dies outside the lock.
  }

  // Calls `access` with the value under the lock, and returns a copy of its result.
  auto With(auto access) {
    Lock lock(_mutex);
    return access(_value);
  }

 private:
  mutable Mutex _mutex;
  T _value OVRA_GUARDED_BY(_mutex){};
};

}  // namespace Ovra
