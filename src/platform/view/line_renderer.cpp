#include "platform/view/line_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/field_reader.h"

namespace Ovra {
namespace {

// At a sharper bend the corner would shoot far out.
constexpr double MaxCornerStretch = 4;

// Of length 1, to the left of a segment as the camera sees it.
Vector3 LeftOf(Vector3 from, Vector3 to) { return Normalized({from.y - to.y, to.x - from.x, 0}); }

// From a point to the left edge of a line of width 2, such that the segments on both sides meet without a gap.
Vector3 EdgeAt(const std::vector<Vector3>& points, std::size_t index) {
  const Vector3 before = LeftOf(points[index == 0 ? 0 : index - 1], points[index]);
  const Vector3 after = LeftOf(points[index], points[std::min(index + 1, points.size() - 1)]);
  const Vector3 middle = Normalized(before + after);
  return middle * (1 / std::max({Dot(middle, before), Dot(middle, after), 1 / MaxCornerStretch}));
}

}  // namespace

std::vector<WorldGraphic::Quad> LineRenderer::QuadsSeenFrom(const Pose& view) const {
  const Pose pose = view.ToInner(Owner()->GetTransform()->WorldPose());
  std::vector<Vector3> points;
  for (const Vector3 position : _positions) points.push_back(pose.ToOuter(position));

  const auto corner = [&](std::size_t index, double side) {
    const float along = static_cast<float>(index) / static_cast<float>(points.size() - 1);
    const double halfWidth = std::lerp(_startWidth, _endWidth, along) / 2;
    return Corner{points[index] + EdgeAt(points, index) * (side * halfWidth), Mix(_startColor, _endColor, along)};
  };
  std::vector<Quad> quads;
  for (std::size_t i = 1; i < points.size(); ++i) {
    quads.push_back({corner(i - 1, -1), corner(i, -1), corner(i, 1), corner(i - 1, 1)});
  }
  return quads;
}

void LineRenderer::ReadFields(const FieldReader& fields) {
  WorldGraphic::ReadFields(fields);
  std::vector<std::array<double, 3>> positions;
  fields.Read("positions", positions);
  for (const auto& [x, y, z] : positions) _positions.push_back({x, y, z});

  ReadColor(fields, "startColor", _startColor);
  fields.Read("startWidth", _startWidth);
  _endColor = _startColor;
  _endWidth = _startWidth;
  ReadColor(fields, "endColor", _endColor);
  fields.Read("endWidth", _endWidth);
}

}  // namespace Ovra
