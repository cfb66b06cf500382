#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/engine/geometry.h"

namespace Ovra {

struct Vertex {
  Vector3 position;
  Color color;
  Vector2 texturePoint;  // From (0, 0) at the lower left to (1, 1).
};

// Convex.
using Polygon = std::vector<Vertex>;

// The order of the corners of every quad, as points of its texture.
inline constexpr std::array<Vector2, 4> QuadCorners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

// A quad of one colour, whose corners are where `place` puts the `QuadCorners`.
Polygon MakeQuad(Color color, const std::function<Vector3(Vector2 corner)>& place);

// The part of `polygon` that lies from `min` to `max` along one axis.
Polygon Clip(const Polygon& polygon, double Vector3::* axis, double min, double max);

}  // namespace Ovra
