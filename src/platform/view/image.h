#pragma once

#include <utility>

#include "platform/view/graphic.h"
#include "platform/view/sprite.h"

namespace Ovra {

// A sprite, or without one a plain rectangle.
//
// Fields: those of a graphic, and "sprite".
class Image final : public Graphic {
 public:
  void SetSprite(Ref<Sprite> sprite) { _sprite = std::move(sprite); }

  // The pointer goes through the pixels of the sprite whose alpha, from 0 to 1, is below this.
  float MinimumHitAlpha() const { return _minimumHitAlpha; }
  void SetMinimumHitAlpha(float alpha) { _minimumHitAlpha = alpha; }

  Ref<Texture> GetTexture() const override { return _sprite ? _sprite->GetTexture() : nullptr; }
  bool IsSolidAt(Vector2 point) const override;

 private:
  void ReadFields(const FieldReader& fields) override;

  Ref<Sprite> _sprite;
  float _minimumHitAlpha = 0;
};

}  // namespace Ovra
