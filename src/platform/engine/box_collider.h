#pragma once

#include <optional>

#include "platform/engine/component.h"
#include "platform/engine/geometry.h"

namespace Ovra {

// While it runs, a flat box that rays can hit. It moves, turns and scales with its object, and is met as seen along z.
//
// Fields: "size", and "offset" from the object to the centre of the box.
class BoxCollider final : public Component {
 public:
  // The first collider on an endless ray in x and y, or nothing. A ray hits the boxes that it starts in, and one along
  // z hits only those. Of equally near boxes, the one with the lowest z wins.
  static Ref<BoxCollider> CastRay(Vector3 origin, Vector3 direction);

 private:
  void ReadFields(const FieldReader& fields) override;

  // In multiples of `direction`.
  std::optional<double> DistanceAlong(Vector3 origin, Vector3 direction) const;

  Vector2 _size{1, 1};
  Vector2 _offset;
};

}  // namespace Ovra
