#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/transform.h"

namespace Ovra {

// A named node of the scene that carries components. It lives until it is destroyed, whoever holds it, and takes its
// components and children along. Searches skip what awaits destruction. Main thread only.
class SceneObject final : public Object {
 public:
  // A new, active root.
  static Ref<SceneObject> Create(std::string name = "New Object");

  // The first active object of that name, or nothing.
  static Ref<SceneObject> Find(std::string_view name);

  // The T components of all objects, inactive ones included: parents before children, siblings in order.
  template <std::derived_from<Component> T>
  static std::vector<Ref<T>> FindComponents() {
    std::vector<Ref<T>> found;
    for (const auto& root : Transform::Roots()) root->Owner()->Search([&](SceneObject& it) { it.Collect(found); });
    return found;
  }

  // Nothing once the object is destroyed.
  const Ref<Transform>& GetTransform() const { return _transform; }

  bool ActiveSelf() const { return _active; }
  bool ActiveInHierarchy() const { return _transform && _activeInHierarchy; }
  void SetActive(bool active);

  // From 0 to 31: the bit that a camera's culling mask must have for this object to be drawn.
  int Layer() const { return _layer; }
  void SetLayer(int layer);

  // A tree whose root was made persistent survives scene loads.
  void MakePersistent() { _persistent = true; }
  bool IsPersistent() const;

  // On an active object, the component's `OnCreate` and `OnEnable` run inside this call. Throws InvalidOperationError
  // if the object is destroyed or in the middle of its destruction.
  template <std::derived_from<Component> T>
  Ref<T> AddComponent() {
    if constexpr (requires { requires T::OnePerObject; }) {
      if (Ref<T> existing = GetComponent<T>()) return existing;
    }
    if constexpr (requires { typename T::RequiredComponent; }) GetOrAddComponent<typename T::RequiredComponent>();
    Ref<T> component = Component::Make<T>();
    Attach(component);
    return component;
  }

  template <std::derived_from<Component> T>
  Ref<T> GetOrAddComponent() {
    const Ref<T> existing = GetComponent<T>();
    return existing ? existing : AddComponent<T>();
  }

  // The first T on this object, or nothing.
  template <std::derived_from<Component> T>
  Ref<T> GetComponent() const {
    for (const auto& component : _components) {
      if (component->AwaitsDestruction() && !IsEnding()) continue;
      if (Ref<T> typed = component.template As<T>()) return typed;
    }
    return nullptr;
  }

  // The first T on this object or below it, inactive objects included, or nothing.
  template <std::derived_from<Component> T>
  Ref<T> GetComponentInChildren() {
    std::vector<Ref<T>> found;
    Search([&](SceneObject& it) { it.Collect(found); });
    return found.empty() ? nullptr : found.front();
  }

  // The T of the nearest object above this one that has one, or nothing.
  template <std::derived_from<Component> T>
  Ref<T> GetComponentAbove() const {
    for (Ref<Transform> above = _transform ? _transform->Parent() : nullptr; above; above = above->Parent()) {
      if (Ref<T> found = above->Owner()->GetComponent<T>()) return found;
    }
    return nullptr;
  }

 private:
  friend class Component;
  friend class Transform;

  SceneObject() = default;

  template <class T>
  void Collect(std::vector<Ref<T>>& found) const {
    for (const auto& component : _components) {
      if (Ref<T> typed = component.template As<T>(); typed && !typed->AwaitsDestruction()) found.push_back(typed);
    }
  }

  // Goes down this tree, parents before children and siblings in order, into each branch whose top `enter`, called as
  // `bool enter(SceneObject&)`, takes. An object that is already destroyed ends its branch. `enter` must not change the
  // tree.
  template <class Enter>
  void WalkDown(const Enter& enter);
  // Visits this tree, less the branches that await destruction. `visit` must not change it.
  void Search(const std::function<void(SceneObject&)>& visit);
  void Attach(const Ref<Component>& component);
  void GatherComponents(std::vector<Ref<Component>>& components);
  // Brings whether it is active in the hierarchy in line with itself and its parent, and then the tree below it.
  void FollowParent();
  void ReconcileTree();
  std::vector<Ref<Object>> WhatDiesWithIt() override;
  void Unlink() override;

  Ref<Transform> _transform;
  std::vector<Ref<Component>> _components;  // The transform first.
  int _layer = 0;
  bool _active = true;
  bool _activeInHierarchy = true;  // It and all above it are active. Each change to either sets it at once.
  bool _persistent = false;
};

}  // namespace Ovra
