/*
 * Makes scene objects, finds them, works out which are active and gathers what dies together. The
 * tree itself hangs on the transforms, and `WalkDown` goes through it for searches and for
 * gathering components. A change of activity first updates the flags down the tree in
 * `FollowParent` and then lets the components react in `ReconcileTree`.
 */
#include "platform/engine/scene_object.h"

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace Ovra {

Ref<SceneObject> SceneObject::Create(std::string name) {
  const std::shared_ptr<SceneObject> object(new SceneObject);
  object->SetName(std::move(name));
  object->_transform = Component::Make<Transform>();
  object->_transform->Link();
  // `WhatDiesWithIt` counts on each object listing its own transform among its components.
  object->Attach(object->_transform);
  return object.get();
}

Ref<SceneObject> SceneObject::Find(std::string_view name) {
  Ref<SceneObject> found;
  for (const auto& root : Transform::Roots()) {
    root->Owner()->Search([&](SceneObject& object) {
      // The search has no early end, so `!found` keeps the first match in tree order.
      if (!found && object.Name() == name && object.ActiveInHierarchy()) found = &object;
    });
  }
  return found;
}

void SceneObject::SetActive(bool active) {
  if (std::exchange(_active, active) == active) return;
  FollowParent();
  ReconcileTree();
}

void SceneObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) throw ArgumentOutOfRangeError("A layer is a number from 0 to 31.", "layer", layer);
  _layer = layer;
}

bool SceneObject::IsPersistent() const {
  const SceneObject* root = this;
  while (root->_transform && root->_transform->Parent()) root = root->_transform->Parent()->Owner().Get();
  return root->_persistent;
}

template <class Enter>
void SceneObject::WalkDown(const Enter& enter) {
  std::vector<SceneObject*> pending{this};  // The next last: parents before children, siblings in order.
  while (!pending.empty()) {
    SceneObject& object = *pending.back();
    pending.pop_back();
    // A refusal by `enter` leaves out all below the object too. An unlinked object has no
    // transform and is passed over.
    if (!object._transform || !enter(object)) continue;
    const Transform::Siblings& children = object._transform->_children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back((*child)->Owner().Get());
  }
}

void SceneObject::Search(const std::function<void(SceneObject&)>& visit) {
  WalkDown([&](SceneObject& object) {
    if (object.AwaitsDestruction()) return false;
    visit(object);
    return true;
  });
}

void SceneObject::Attach(const Ref<Component>& component) {
  // An object that is only doomed still takes components.
  if (IsEnding()) throw InvalidOperationError(Format("'{}' is destroyed and takes no more components.", Name()));
  component->_owner = this;
  _components.push_back(component);
  component->Reconcile();
}

void SceneObject::GatherComponents(std::vector<Ref<Component>>& components) {
  WalkDown([&](const SceneObject& object) {
    components.insert(components.end(), object._components.begin(), object._components.end());
    return true;
  });
}

void SceneObject::FollowParent() {
  if (!_transform) return;
  const Ref<Transform>& parent = _transform->Parent();
  // Uses `Get`, because a parent that is destroyed but still held tests false and would otherwise
  // be taken for no parent.
  const bool active = _active && (!parent.Get() || parent->Owner()->_activeInHierarchy);
  if (active == _activeInHierarchy) return;
  _activeInHierarchy = active;
  // Below, an object that is inactive itself stays so, and so does all below it.
  std::vector<SceneObject*> changed{this};
  while (!changed.empty()) {
    const SceneObject& above = *changed.back();
    changed.pop_back();
    for (const auto& child : above._transform->_children) {
      SceneObject& below = *child->Owner();
      // With A above B above C and B itself inactive, activating A stops at B, and C is not
      // visited.
      if (below._active && below._activeInHierarchy != above._activeInHierarchy) {
        below._activeInHierarchy = above._activeInHierarchy;
        changed.push_back(&below);
      }
    }
  }
}

void SceneObject::ReconcileTree() {
  std::vector<Ref<Component>> components;  // A snapshot: their steps may change the tree.
  GatherComponents(components);
  for (const auto& component : components) component->Reconcile();
}

std::vector<Ref<Object>> SceneObject::WhatDiesWithIt() {
  std::vector<Ref<Component>> components;
  GatherComponents(components);
  std::vector<Ref<Object>> dying;
  for (const auto& component : components) {
    // Each object enters just ahead of its transform: a Door with a Hinge and a child Handle gives
    // Door, its transform, Hinge, Handle, its transform.
    if (component == component->Owner()->_transform) dying.emplace_back(component->Owner());
    dying.emplace_back(component);
  }
  return dying;
}

void SceneObject::Unlink() {
  // From here on, `WalkDown` and `FollowParent` pass this object over.
  _transform = nullptr;
  _components.clear();
}

}  // namespace Ovra
