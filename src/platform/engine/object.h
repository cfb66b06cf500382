#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/ref.h"

namespace Ovra {

// The base of all that a `Ref` can hold: scene objects, components and assets. Main thread only, except that an asset
// may be built on a worker and then handed over.
class Object : public std::enable_shared_from_this<Object> {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  virtual const std::string& Name() const { return _name; }
  virtual void SetName(std::string name) { _name = std::move(name); }

  // Name and type, such as "Player (SceneObject)".
  std::string ToString() const;

  // True up to and including the destroy steps.
  bool IsAlive() const { return _life != Life::Destroyed; }

  // Whether `Destroy` was called on this very object, or worse.
  bool AwaitsDestruction() const { return _life != Life::Alive; }

  // Ends the object's life at the end of the frame. Calling it again does nothing.
  void Destroy();

  // Ends the object's life inside this call.
  void DestroyNow();

  // Requested as soon as the object is destroyed, even if it never ran a step.
  std::stop_token DestroyToken();

 protected:
  Object() = default;

  // From the first of its destroy steps on.
  bool IsEnding() const { return _life >= Life::Ending; }

 private:
  friend class Engine;
  enum class Life { Alive, Doomed, Ending, Destroyed };

  // Destruction takes all that dies together through each of these in turn.
  virtual std::vector<Ref<Object>> WhatDiesWithIt() { return {this}; }
  virtual void Halt() {}
  virtual void TakeLeave() {}
  virtual void Unlink() {}

  static void DestroyDoomed();

  std::string _name;
  Life _life = Life::Alive;
  std::optional<std::stop_source> _destroySource;
};

// Makes an asset. Scene objects and components have their own ways.
template <std::derived_from<Object> T, class... Args>
Ref<T> MakeObject(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...).get();
}

}  // namespace Ovra
