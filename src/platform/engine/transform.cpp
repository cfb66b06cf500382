#include "platform/engine/transform.h"

#include <algorithm>
#include <utility>
#include <vector>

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
  Transform* found = this;
  while (!path.empty()) {
    const std::string_view name = path.substr(0, path.find('/'));
    const auto child = std::ranges::find_if(found->_children, [&](const Ref<Transform>& candidate) {
      return candidate->Name() == name && !candidate->Owner()->AwaitsDestruction();
    });
    if (child == found->_children.end()) return nullptr;
    found = child->Get();
    path.remove_prefix(std::min(path.size(), name.size() + 1));
  }
  return found;
}

void Transform::SetParent(Ref<Transform> parent, Keep keep) {
  if (!parent) parent = nullptr;
  if (IsEnding() || parent == _parent) return;
  // What is destroyed takes all below it along, so an object below one that is being destroyed is so too.
  if (parent && (parent->IsEnding() || Holds(*parent))) {
    throw InvalidOperationError(Format("'{}' cannot become a child of '{}', which is {}.", Name(), parent->Name(),
                                       parent->IsEnding() ? "being destroyed" : "inside it"));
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
  Moved();
  Owner()->FollowParent();
}

bool Transform::Holds(const Transform& other) const {
  // Up from `other` and down from here in turns, so that it costs the shorter of the two walks: a new object goes below
  // the end of a deep chain, or a deep chain below a new root, at once.
  std::vector<const Transform*> below{this};
  for (const Transform* above = &other;; above = above->_parent.Get()) {
    if (!above) return false;
    if (above == this) return true;
    if (below.empty()) return false;
    const Transform& next = *below.back();
    below.pop_back();
    if (&next == &other) return true;
    for (const auto& child : next._children) below.push_back(child.Get());
  }
}

void Transform::Moved() {
  std::vector<Transform*> pending{this};
  while (!pending.empty()) {
    Transform& moved = *pending.back();
    pending.pop_back();
    // Below a pose that is not known, none is.
    if (!std::exchange(moved._worldKnown, false)) continue;
    for (const auto& child : moved._children) pending.push_back(child.Get());
  }
}

void Transform::SetAsLastSibling() {
  if (IsAlive()) OwnSiblings().splice(OwnSiblings().end(), OwnSiblings(), _place);
}

void Transform::SetLocalPose(const Pose& pose) {
  _local = pose;
  Moved();
}

void Transform::SetLocalScale(Vector3 scale) {
  _local.scale = scale;
  Moved();
}

Pose Transform::WorldPose() const {
  // From the nearest pose above that is known, down to this one.
  std::vector<const Transform*> unknown;
  for (const Transform* above = this; above && !above->_worldKnown; above = above->_parent.Get()) {
    unknown.push_back(above);
  }
  for (auto down = unknown.rbegin(); down != unknown.rend(); ++down) {
    const Transform& next = **down;
    next._world = next._parent.Get() ? next._parent->_world.ToOuter(next._local) : next._local;
    next._worldKnown = true;
  }
  return _world;
}

void Transform::SetPosition(Vector3 position) {
  _local.position = _parent ? _parent->WorldPose().ToInner(position) : position;
  Moved();
}

void Transform::SetRotation(const Rotation& rotation) {
  _local.rotation = _parent ? _parent->WorldPose().rotation.Inverse() * rotation : rotation;
  Moved();
}

Transform::Siblings& Transform::OwnSiblings() const { return _parent.Get() ? _parent->_children : RootList(); }

std::vector<Ref<Object>> Transform::WhatDiesWithIt() { return Owner()->WhatDiesWithIt(); }

void Transform::Unlink() {
  OwnSiblings().erase(_place);
  _parent = nullptr;
  Moved();
}

}  // namespace Ovra
