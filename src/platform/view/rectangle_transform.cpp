/*
 * Works out where rectangles lie on the screen, in pixels from its lower left. A root canvas fills
 * the screen, and any other rectangle is laid out inside the one around it by anchors and offsets.
 * Place climbs to the start of that chain and applies PlaceIn downwards, while a caller that
 * already walks the tree can call PlaceIn once for each rectangle.
 */
#include "platform/view/rectangle_transform.h"

#include <array>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/field_reader.h"
#include "platform/view/canvas.h"

namespace Ovra {
namespace {

Vector2 ScreenSize() { return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())}; }

void ReadCorners(const FieldReader& fields, std::string_view name, Vector2& lowerLeft, Vector2& upperRight) {
  // Starts from the present corners, in the order left, bottom, right, top.
  std::array edges{lowerLeft.x, lowerLeft.y, upperRight.x, upperRight.y};
  fields.Read(name, edges);
  lowerLeft = {edges[0], edges[1]};
  upperRight = {edges[2], edges[3]};
}

}  // namespace

Vector2 RectangleTransform::SizeDelta() const {
  // The size itself only where the anchors coincide. Otherwise it is what the offsets add to the
  // span between the anchors.
  return FollowsScreen() ? ScreenSize() : _upperRightOffset - _lowerLeftOffset;
}

RectangleTransform::Placement RectangleTransform::Place() const {
  // Up to the first rectangle that needs none above it, and then down from there.
  std::vector<const RectangleTransform*> chain{this};
  while (chain.back()->IsAlive() && !chain.back()->FollowsScreen()) {
    const Ref<RectangleTransform> above = chain.back()->Owner()->GetComponentAbove<RectangleTransform>();
    if (!above) break;
    chain.push_back(above.Get());  // Held by its object, which the tree holds.
  }
  Placement place;
  // Outermost first, since each placement is the input of the next.
  for (auto down = chain.rbegin(); down != chain.rend(); ++down) place = (*down)->PlaceIn(place);
  return place;
}

RectangleTransform::Placement RectangleTransform::PlaceIn(const Placement& outer) const {
  if (!IsAlive()) return {};
  // The outer placement plays no part here. A screen of 800 by 600 gives the centre (400, 300).
  if (FollowsScreen()) return {{.position = {Screen::Width() / 2.0, Screen::Height() / 2.0, 0}}, ScreenSize()};

  // Anchors run from 0 to 1 across the outer rectangle, but positions count from its centre. In
  // 200 by 100, anchors (0, 0) and (1, 1) with offsets (10, 5) and (-20, -5) give corners (-90,
  // -45) and (80, 45): centre (-5, 0), size 170 by 90.
  const auto fromCentre = [&](Vector2 anchor) {
    return Vector2{(anchor.x - 0.5F) * outer.size.x, (anchor.y - 0.5F) * outer.size.y};
  };
  const Vector2 lowerLeft = fromCentre(_lowerLeftAnchor) + _lowerLeftOffset;
  const Vector2 upperRight = fromCentre(_upperRightAnchor) + _upperRightOffset;

  Pose local = Owner()->GetTransform()->LocalPose();
  // Only the position is replaced, so a rotation of the transform still counts.
  local.position = {(lowerLeft.x + upperRight.x) / 2, (lowerLeft.y + upperRight.y) / 2, 0};
  return {outer.centre.ToOuter(local), upperRight - lowerLeft};
}

Vector2 RectangleTransform::Placement::ToScreen(Vector2 point) const {
  const Vector3 screen = centre.ToOuter(Vector3{(point.x - 0.5) * size.x, (point.y - 0.5) * size.y, 0});
  return {static_cast<float>(screen.x), static_cast<float>(screen.y)};
}

Vector2 RectangleTransform::Placement::FromScreen(Vector2 screenPoint) const {
  // From the edges as they are drawn, so that it also holds for a rectangle that is tilted out of the screen.
  const Vector2 origin = ToScreen({0, 0});
  const Vector2 right = ToScreen({1, 0}) - origin;
  const Vector2 up = ToScreen({0, 1}) - origin;
  const Vector2 point = screenPoint - origin;
  const auto cross = [](Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; };
  // Solves point = x * right + y * up. With right (4, 0), up (0, 2) and point (1, 1), x is 2 / 8 =
  // 0.25 and y is 4 / 8 = 0.5.
  return {cross(point, up) / cross(right, up), cross(right, point) / cross(right, up)};
}

void RectangleTransform::ReadFields(const FieldReader& fields) {
  ReadCorners(fields, "anchors", _lowerLeftAnchor, _upperRightAnchor);
  ReadCorners(fields, "offsets", _lowerLeftOffset, _upperRightOffset);
}

bool RectangleTransform::FollowsScreen() const {
  const Ref<Canvas> canvas = Owner()->GetComponent<Canvas>();
  return canvas && canvas->IsRoot();
}

}  // namespace Ovra
