#include "platform/engine/scene_object.h"

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace Ovra {

Ref<SceneObject> SceneObject::Create(std::string name) {
  const std::shared_ptr<SceneObject> object(new SceneObject);
  object->SetName(std::move(name));
  object->_transform = Component::Make<Transform>();
  object->_transform->Link();
  object->Attach(object->_transform);
  return object.get();
}

Ref<SceneObject> SceneObject::Find(std::string_view name) {
  Ref<SceneObject> found;
  for (const auto& root : Transform::Roots()) {
    root->Owner()->Search([&](SceneObject& object) {
      if (!found && object.Name() == name && object.ActiveInHierarchy()) found = &object;
    });
  }
  return found;
}

bool SceneObject::ActiveInHierarchy() const {
  if (!_active || !_transform) return false;
  const Ref<Transform>& parent = _transform->Parent();
  return !parent.Get() || parent->Owner()->ActiveInHierarchy();
}

void SceneObject::SetActive(bool active) {
  if (std::exchange(_active, active) != active) ReconcileTree();
}

void SceneObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) throw ArgumentOutOfRangeError("A layer is a number from 0 to 31.", "layer", layer);
  _layer = layer;
}

bool SceneObject::IsPersistent() const {
  return _transform && _transform->Parent() ? _transform->Parent()->Owner()->IsPersistent() : _persistent;
}

void SceneObject::Search(const std::function<void(SceneObject&)>& visit) {
  if (AwaitsDestruction()) return;
  visit(*this);
  for (const auto& child : _transform->_children) child->Owner()->Search(visit);
}

void SceneObject::Attach(const Ref<Component>& component) {
  if (IsEnding()) throw InvalidOperationError(Format("'{}' is destroyed and takes no more components.", Name()));
  component->_owner = this;
  _components.push_back(component);
  component->Reconcile();
}

void SceneObject::GatherComponents(std::vector<Ref<Component>>& components) const {
  if (!_transform) return;
  components.insert(components.end(), _components.begin(), _components.end());
  for (const auto& child : _transform->_children) child->Owner()->GatherComponents(components);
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
    if (component == component->Owner()->_transform) dying.emplace_back(component->Owner());
    dying.emplace_back(component);
  }
  return dying;
}

void SceneObject::Unlink() {
  _transform = nullptr;
  _components.clear();
}

}  // namespace Ovra
