#pragma once

#include <list>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/geometry.h"

namespace Ovra {

// What an object keeps when it gets another parent.
enum class Keep { WorldPose, LocalPose };

// The place of a scene object in the tree and in the world. Each object has exactly one; destroying it destroys the
// object. Main thread only.
class Transform final : public Component {
 public:
  static constexpr bool OnePerObject = true;

  // A snapshot of the transforms without a parent, oldest first.
  static std::vector<Ref<Transform>> Roots();

  const Ref<Transform>& Parent() const { return _parent; }

  // A snapshot, in sibling order.
  std::vector<Ref<Transform>> Children() const { return {_children.begin(), _children.end()}; }

  // The descendant at a path of names such as "Panel/Title", or nothing. The empty path is this transform.
  Ref<Transform> Find(std::string_view path);

  // Becomes the last child of `parent`, or a root if there is none. Throws InvalidOperationError if that would close a
  // circle, or if `parent` is in the middle of its destruction.
  void SetParent(Ref<Transform> parent, Keep keep = Keep::WorldPose);
  void SetAsLastSibling();

  // Makes all children roots, before any of them runs a step.
  void DetachChildren();

  const Pose& LocalPose() const { return _local; }
  void SetLocalPose(const Pose& pose);
  void SetLocalScale(Vector3 scale);

  // In the world. Kept from one call to the next until this transform or one above it moves.
  Pose WorldPose() const;
  Vector3 Position() const { return WorldPose().position; }
  void SetPosition(Vector3 position);
  void SetRotation(const Rotation& rotation);

 private:
  friend class SceneObject;
  using Siblings = std::list<Ref<Transform>>;

  Siblings& OwnSiblings() const;
  void MoveTo(const Ref<Transform>& parent, Keep keep);
  // Whether `other` is this transform or below it.
  bool Holds(const Transform& other) const;
  // Forgets the world pose of this transform and of all below it.
  void Moved();
  void Link() { _place = OwnSiblings().emplace(OwnSiblings().end(), this); }
  std::vector<Ref<Object>> WhatDiesWithIt() override;
  void Unlink() override;

  Pose _local;
  // Known only where the world pose of the parent is known too, so that a move forgets no more than it must.
  mutable Pose _world;
  mutable bool _worldKnown = false;
  Ref<Transform> _parent;
  Siblings _children;
  Siblings::iterator _place;  // In `OwnSiblings`, which is what keeps an object alive.
};

}  // namespace Ovra
