#pragma once

#include <utility>

#include "platform/view/texture.h"

namespace Ovra {

// The picture of an image. As an asset, a PNG file.
class Sprite final : public Object {
 public:
  explicit Sprite(Ref<BitmapTexture> texture) : _texture(std::move(texture)) {}
  static Ref<Sprite> Decode(const AssetFile& file) { return MakeObject<Sprite>(BitmapTexture::Decode(file)); }

  const Ref<BitmapTexture>& GetTexture() const { return _texture; }

 private:
  Ref<BitmapTexture> _texture;
};

}  // namespace Ovra
