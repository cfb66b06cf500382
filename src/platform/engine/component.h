#pragma once

#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace Ovra {

class FieldReader;
class SceneObject;

// A piece of behaviour or data on a scene object. Main thread only.
//
// A derived class has a public default constructor and overrides the steps it needs. An error that escapes a step is
// logged and the frame goes on. Any step may create, destroy, re-parent or disable any object. A class may declare
//
//   using RequiredComponent = Other;             // Added first, where the object has none.
//   static constexpr bool OnePerObject = true;   // Adding a second gives back the first.
class Component : public Object {
 public:
  ~Component() override;

  // The object that carries this component, also after either is destroyed. Not yet set in the constructor.
  const Ref<SceneObject>& Owner() const { return _owner; }

  // A component goes by its object's name.
  const std::string& Name() const final;
  void SetName(std::string name) final;

  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled);

  // Between `OnEnable` and `OnDisable`: enabled, on an object that is active in the hierarchy.
  bool IsRunning() const { return _running; }

  // Runs `routine` to its first yield now, and the rest in later frames, until this component is destroyed.
  RunningRoutine StartRoutine(Routine routine);
  void StopAllRoutines();

 protected:
  Component();

  // Takes the values that a template stores for this component. Its whole tree exists, and none of it has run a step.
  virtual void ReadFields(const FieldReader& /*fields*/) {}

  // Once, when the object is first active in the hierarchy. The steps below follow only after this one.
  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnUpdate() {}
  virtual void OnAfterUpdate() {}
  virtual void OnDisable() {}
  virtual void OnPause(bool /*paused*/) {}
  virtual void OnQuit() {}
  virtual void OnDestroy() {}

 private:
  friend class Engine;
  friend class ObjectTemplate;
  friend class SceneObject;

  enum class Stage { New, Creating, Created };
  enum FrameStep { Update, AfterUpdate, FrameStepCount };

  template <class T>
  static Ref<T> Make() {
    const auto component = std::make_shared<T>();
    // An override changes the type of the member pointer, or puts it out of reach.
    using Inherited = void (Component::*)();
    constexpr bool InheritsUpdate = requires { requires std::same_as<decltype(&T::OnUpdate), Inherited>; };
    constexpr bool InheritsAfterUpdate = requires { requires std::same_as<decltype(&T::OnAfterUpdate), Inherited>; };
    static_cast<Component&>(*component)._hasStep = {!InheritsUpdate, !InheritsAfterUpdate};
    return component.get();
  }

  // Runs the steps, if any, that bring this component in line with its switches and its object's.
  void Reconcile();
  void RunStep(const std::function<void()>& step);

  void Halt() override;
  void TakeLeave() override;
  void Unlink() override;

  static void RunFrameStep(FrameStep step);
  static void ForgetStopped();
  static void NotifyAll(const std::function<void(Component&)>& notice);

  Ref<SceneObject> _owner;
  std::vector<RunningRoutine> _routines;
  Stage _stage = Stage::New;
  bool _enabled = true;
  bool _running = false;
  std::array<bool, FrameStepCount> _hasStep{};
  std::array<bool, FrameStepCount> _listed{};
};

}  // namespace Ovra
