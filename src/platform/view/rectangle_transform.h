#pragma once

#include "platform/engine/scene_object.h"

namespace Ovra {

// The rectangle of an object in the interface, in pixels. Each of two corners hangs on an anchor, which is a point of
// the nearest rectangle above from (0, 0) at its lower left to (1, 1), and is moved from there by an offset. At first
// it fills that rectangle. The rectangle of a root canvas is always the screen.
//
// The local scale and rotation of the object's transform apply about the centre; its position is not used.
//
// Fields: "anchors" and "offsets", each [left, bottom, right, top].
class RectangleTransform final : public Component {
 public:
  static constexpr bool OnePerObject = true;

  void SetLowerLeftAnchor(Vector2 anchor) { _lowerLeftAnchor = anchor; }
  void SetUpperRightAnchor(Vector2 anchor) { _upperRightAnchor = anchor; }

  void SetLowerLeftOffset(Vector2 offset) { _lowerLeftOffset = offset; }
  void SetUpperRightOffset(Vector2 offset) { _upperRightOffset = offset; }

  // Width and height, before any scale.
  Vector2 Size() const { return Place().size; }

  // How much larger the rectangle is than the span of its anchors. For a root canvas, its whole size.
  Vector2 SizeDelta() const;

  // Where a rectangle lies on the screen.
  struct Placement {
    Pose centre;
    Vector2 size;

    // Between the screen and a point of the rectangle, from (0, 0) at its lower left to (1, 1).
    Vector2 ToScreen(Vector2 point) const;
    Vector2 FromScreen(Vector2 screenPoint) const;

    bool HasArea() const { return size.x > 0 && size.y > 0 && centre.scale.x != 0 && centre.scale.y != 0; }
  };
  Placement Place() const;

  // The same, where `outer` is the placement of the nearest rectangle above, or the empty one if there is none: for a
  // walk down the tree that has it at hand.
  Placement PlaceIn(const Placement& outer) const;

 private:
  void ReadFields(const FieldReader& fields) override;
  bool FollowsScreen() const;

  Vector2 _lowerLeftAnchor{0, 0};
  Vector2 _upperRightAnchor{1, 1};
  Vector2 _lowerLeftOffset;
  Vector2 _upperRightOffset;
};

}  // namespace Ovra
