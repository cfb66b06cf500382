#pragma once

#include "platform/view/html_color.h"
#include "platform/view/sprite.h"
#include "platform/view/world_graphic.h"

namespace Ovra {

// A sprite, or without one a plain rectangle, centred in the xy plane of its object.
//
// Fields: those of a world graphic, and "size" in world units, "color", "sprite".
class WorldImage final : public WorldGraphic {
 public:
  Ref<Texture> GetTexture() const override { return _sprite ? _sprite->GetTexture() : nullptr; }
  std::vector<Quad> QuadsSeenFrom(const Pose& view) const override;

 private:
  void ReadFields(const FieldReader& fields) override;

  Vector2 _size{1, 1};
  Color _color = White;
  Ref<Sprite> _sprite;
};

}  // namespace Ovra
