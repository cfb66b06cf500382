#include "platform/view/world_image.h"

#include "platform/engine/field_reader.h"

namespace Ovra {

std::vector<WorldGraphic::Quad> WorldImage::QuadsSeenFrom(const Pose& view) const {
  const Pose pose = view.ToInner(Owner()->GetTransform()->WorldPose());
  const auto corner = [&](double x, double y) {
    return Corner{pose.ToOuter(Vector3{x * _size.x / 2, y * _size.y / 2, 0}), _color};
  };
  return {{corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)}};
}

void WorldImage::ReadFields(const FieldReader& fields) {
  WorldGraphic::ReadFields(fields);
  fields.Read("size", _size);
  ReadColor(fields, "color", _color);
  fields.Read("sprite", _sprite);
}

}  // namespace Ovra
