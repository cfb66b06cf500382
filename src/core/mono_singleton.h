#pragma once

#include <exception>
#include <string_view>

#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/base/type_id.h"
#include "platform/engine/scene_object.h"

namespace Assets::AOTScript {

// What all component singletons have in common. Derive from `MonoSingleton<T>`.
class MonoSingletonBase : public Ovra::Component {
 protected:
  // What one service type knows of its instance.
  class Slot {
   public:
    using Finder = Ovra::Ref<Ovra::Component> (*)();
    using Adder = void (*)(Ovra::SceneObject&);

    Slot(Ovra::TypeId type, Finder find, Adder add) : _type(type), FindExistingInstance(find), _add(add) {}

    Ovra::Ref<Ovra::Component> FindOrCreate();
    bool HasInstance();
    void DestroyInstance();
    void Accept(MonoSingletonBase& component);
    void Forget(MonoSingletonBase& component);

   private:
    static constexpr std::string_view RootName = "[Singletons]";

    void Create() OVRA_REQUIRES(InstanceLock);
    const Ovra::Ref<Ovra::Transform>& EnsureRoot() OVRA_REQUIRES(InstanceLock);

    const Ovra::TypeId _type;
    const Finder FindExistingInstance;
    const Adder _add;
    Ovra::RecursiveMutex InstanceLock;
    Ovra::Ref<Ovra::Component> _instance OVRA_GUARDED_BY(InstanceLock);
    Ovra::Ref<Ovra::Transform> _root OVRA_GUARDED_BY(InstanceLock);
    std::exception_ptr* _awakeError OVRA_GUARDED_BY(InstanceLock) = nullptr;  // Set while `Create` runs.
  };

  // This component has become the instance.
  virtual void OnSingletonAwake() {}

  // The instance was destroyed, other than by `DestroyInstance`.
  virtual void OnSingletonDestroyed() {}
};

// The base of a component service with one instance, kept under the persistent root "[Singletons]". T is the derived
// class. A second T destroys its own object. Main thread only.
template <class T>
class MonoSingleton : public MonoSingletonBase {
 public:
  // Finds or creates the instance. Nothing while the application is quitting, or if there is none outside play mode.
  static Ovra::Ref<T> Instance() { return TheSlot().FindOrCreate().template As<T>(); }

  [[deprecated("Use Instance instead.")]] static Ovra::Ref<T> One() { return Instance(); }

  static bool HasInstance() { return TheSlot().HasInstance(); }

  // Forgets the instance and destroys its object. `OnSingletonDestroyed` does not run, so the destructor of T must
  // clean up all that matters.
  static void DestroyInstance() { TheSlot().DestroyInstance(); }

 protected:
  MonoSingleton() = default;

 private:
  static Slot& TheSlot() {
    static Slot& slot = Ovra::MakeImmortal<Slot>(
        typeid(T),
        []() -> Ovra::Ref<Ovra::Component> {
          const auto found = Ovra::SceneObject::FindComponents<T>();
          return found.empty() ? nullptr : found.front();
        },
        [](Ovra::SceneObject& object) { object.AddComponent<T>(); });
    return slot;
  }

  void OnCreate() final { TheSlot().Accept(*this); }
  void OnDestroy() final { TheSlot().Forget(*this); }
};

}  // namespace Assets::AOTScript
