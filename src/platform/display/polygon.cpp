/*
 * Builds quads corner by corner and cuts convex polygons to a range along one axis. Clip makes two
 * passes of Cut, one for each limit, and each pass returns a new polygon in the same corner order.
 */
#include "platform/display/polygon.h"

#include <cmath>

namespace Ovra {
namespace {

Vertex Between(const Vertex& from, const Vertex& to, double part) {
  const auto share = static_cast<float>(part);
  return {from.position + (to.position - from.position) * part,
          Mix(from.color, to.color, share),
          {std::lerp(from.texturePoint.x, to.texturePoint.x, share),
           std::lerp(from.texturePoint.y, to.texturePoint.y, share)}};
}

// Keeps what is above `limit` for a `side` of 1, and what is below it for -1.
Polygon Cut(const Polygon& polygon, double Vector3::* axis, double limit, double side) {
  Polygon kept;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vertex& from = polygon[i];
    const Vertex& to = polygon[(i + 1) % polygon.size()];
    const double fromInside = (from.position.*axis - limit) * side;
    const double toInside = (to.position.*axis - limit) * side;
    if (fromInside >= 0) kept.push_back(from);
    // The two signs differ, so the edge crosses the limit. With 2 inside and -6 outside the part
    // is 2 / 8, a quarter of the way. A corner exactly on the limit gives 0 and is kept once, by
    // the line above.
    if (fromInside * toInside < 0) kept.push_back(Between(from, to, fromInside / (fromInside - toInside)));
  }
  return kept;
}

}  // namespace

Polygon MakeQuad(Color color, const std::function<Vector3(Vector2 corner)>& place) {
  Polygon quad;
  for (const Vector2 corner : QuadCorners) quad.push_back({place(corner), color, corner});
  return quad;
}

Polygon Clip(const Polygon& polygon, double Vector3::* axis, double min, double max) {
  return Cut(Cut(polygon, axis, min, 1), axis, max, -1);
}

}  // namespace Ovra
