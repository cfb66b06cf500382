#include "platform/engine/transform.h"

#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/engine/scene_object.h"

namespace Ovra {
namespace {

std::list<Ref<Transform>>& RootList() {
  static auto& roots = MakeImmortal<std::list<Ref<Transform>>>();
  return roots;
}

}  // namespace

std::vector<Ref<Transform>> Transform::Roots() { return {RootList().begin(), RootList().end()}; }

Ref<Transform> Transform::Find(std::string_view path) {
  if (path.empty()) return this;
  const std::string_view name = path.substr(0, path.find('/'));
  const auto child = std::ranges::find_if(_children, [&](const Ref<Transform>& candidate) {
    return candidate->Name() == name && !candidate->Owner()->AwaitsDestruction();
  });
  return child == _children.end() ? nullptr : (*child)->Find(path.substr(std::min(path.size(), name.size() + 1)));
}

void Transform::SetParent(Ref<Transform> parent, Keep keep) {
  if (!parent) parent = nullptr;
  if (IsEnding() || parent == _parent) return;
  for (const Transform* above = parent.Get(); above; above = above->_parent.Get()) {
    if (above == this || above->IsEnding()) {
      throw InvalidOperationError(Format("'{}' cannot become a child of '{}', which is {}.", Name(), parent->Name(),
                                         above == this ? "inside it" : "being destroyed"));
    }
  }

  const Ref<SceneObject> owner = Owner();
  const bool wasActive = owner->ActiveInHierarchy();
  MoveTo(parent, keep);
  if (owner->ActiveInHierarchy() != wasActive) owner->ReconcileTree();
}

void Transform::DetachChildren() {
  if (IsEnding()) return;
  const std::vector<Ref<Transform>> children = Children();
  for (const auto& child : children) child->MoveTo(nullptr, Keep::WorldPose);
  for (const auto& child : children) child->Owner()->ReconcileTree();
}

void Transform::MoveTo(const Ref<Transform>& parent, Keep keep) {
  if (!parent && Owner()->IsPersistent()) Owner()->MakePersistent();  // It stays in the same scene as its old root.
  if (keep == Keep::WorldPose) _local = parent ? parent->WorldPose().ToInner(WorldPose()) : WorldPose();

  Siblings& oldSiblings = OwnSiblings();
  _parent = parent;
  OwnSiblings().splice(OwnSiblings().end(), oldSiblings, _place);
  Owner()->FollowParent();
}

void Transform::SetAsLastSibling() {
  if (IsAlive()) OwnSiblings().splice(OwnSiblings().end(), OwnSiblings(), _place);
}

void Transform::SetPosition(Vector3 position) {
  _local.position = _parent ? _parent->WorldPose().ToInner(position) : position;
}

void Transform::SetRotation(const Rotation& rotation) {
  _local.rotation = _parent ? _parent->WorldPose().rotation.Inverse() * rotation : rotation;
}

Transform::Siblings& Transform::OwnSiblings() const { return _parent.Get() ? _parent->_children : RootList(); }

std::vector<Ref<Object>> Transform::WhatDiesWithIt() { return Owner()->WhatDiesWithIt(); }

void Transform::Unlink() {
  OwnSiblings().erase(_place);
  _parent = nullptr;
}

}  // namespace Ovra
