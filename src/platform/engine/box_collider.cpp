#include "platform/engine/box_collider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/engine/component_registry.h"
#include "platform/engine/field_reader.h"

namespace Ovra {
namespace {

const ComponentTypes<BoxCollider> componentTypes;

constexpr double Infinity = std::numeric_limits<double>::infinity();

// A ray along z that has been rotated keeps a trace of x and y, which is no direction to follow for ever.
constexpr double RoundingNoise = 1e-9;

double FlatCross(Vector3 a, Vector3 b) { return a.x * b.y - a.y * b.x; }

}  // namespace

Ref<BoxCollider> BoxCollider::CastRay(Vector3 origin, Vector3 direction) {
  if (std::hypot(direction.x, direction.y) < RoundingNoise * std::abs(direction.z)) direction = {};
  Ref<BoxCollider> first;
  std::pair firstRank{Infinity, Infinity};
  for (const Ref<BoxCollider>& collider : SceneObject::FindComponents<BoxCollider>()) {
    const auto distance = collider->IsRunning() ? collider->DistanceAlong(origin, direction) : std::nullopt;
    if (!distance) continue;
    if (const std::pair rank{*distance, collider->Owner()->GetTransform()->Position().z}; rank < firstRank) {
      first = collider;
      firstRank = rank;
    }
  }
  return first;
}

void BoxCollider::ReadFields(const FieldReader& fields) {
  fields.Read("size", _size);
  fields.Read("offset", _offset);
}

std::optional<double> BoxCollider::DistanceAlong(Vector3 origin, Vector3 direction) const {
  const Pose pose = Owner()->GetTransform()->WorldPose();
  const Vector3 offset{_offset.x, _offset.y, 0};
  const Vector3 centre = pose.ToOuter(offset);
  const Vector3 right = pose.ToOuter(offset + Vector3{_size.x / 2, 0, 0}) - centre;
  const Vector3 up = pose.ToOuter(offset + Vector3{0, _size.y / 2, 0}) - centre;

  // The box is where two strips cross. Narrow the ray down to the stretch that lies in both.
  double enter = 0;
  double leave = Infinity;
  for (const auto& [across, along] : {std::pair{right, up}, std::pair{up, right}}) {
    // The edges of the strip are at -1 and 1.
    const double start = FlatCross(origin - centre, along) / FlatCross(across, along);
    const double step = FlatCross(direction, along) / FlatCross(across, along);
    if (!std::isfinite(start) || !std::isfinite(step)) return std::nullopt;  // Such as for a box without area.
    if (step != 0) {
      enter = std::max(enter, -start / step - 1 / std::abs(step));
      leave = std::min(leave, -start / step + 1 / std::abs(step));
    } else if (std::abs(start) > 1) {
      return std::nullopt;
    }
  }
  return enter <= leave ? std::optional(enter) : std::nullopt;
}

}  // namespace Ovra
