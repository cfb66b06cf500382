#pragma once

#include <utility>

#include "platform/view/graphic.h"

namespace Ovra {

// A texture of any kind, such as what a camera drew, or without one a plain rectangle.
//
// Fields: those of a graphic, and "texture".
class RawImage final : public Graphic {
 public:
  Ref<Texture> GetTexture() const override { return _texture; }
  void SetTexture(Ref<Texture> texture) { _texture = std::move(texture); }

 private:
  void ReadFields(const FieldReader& fields) override;

  Ref<Texture> _texture;
};

}  // namespace Ovra
