#pragma once

#include <utility>
#include <vector>

#include "platform/view/html_color.h"
#include "platform/view/world_graphic.h"

namespace Ovra {

// A line through positions, which are relative to its object. It faces the camera, and its colour and its width in
// world units change evenly from the first position to the last.
//
// Fields: those of a world graphic, and "positions", "startColor", "endColor", "startWidth", "endWidth". In a template,
// the end is like the start unless it says otherwise.
class LineRenderer final : public WorldGraphic {
 public:
  const std::vector<Vector3>& Positions() const { return _positions; }
  void SetPositions(std::vector<Vector3> positions) { _positions = std::move(positions); }

  Color StartColor() const { return _startColor; }
  void SetStartColor(Color color) { _startColor = color; }
  Color EndColor() const { return _endColor; }
  void SetEndColor(Color color) { _endColor = color; }

  float StartWidth() const { return _startWidth; }
  void SetStartWidth(float width) { _startWidth = width; }
  float EndWidth() const { return _endWidth; }
  void SetEndWidth(float width) { _endWidth = width; }

  std::vector<Quad> QuadsSeenFrom(const Pose& view) const override;

 private:
  void ReadFields(const FieldReader& fields) override;

  std::vector<Vector3> _positions;
  Color _startColor = White;
  Color _endColor = White;
  float _startWidth = 1;
  float _endWidth = 1;
};

}  // namespace Ovra
