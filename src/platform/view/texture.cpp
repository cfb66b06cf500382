#include "platform/view/texture.h"

namespace Ovra {

Ref<Texture> Texture::Decode(const AssetFile& file) { return BitmapTexture::Decode(file); }

Ref<BitmapTexture> BitmapTexture::Decode(const AssetFile& file) {
  return MakeObject<BitmapTexture>(Bitmap::FromPng(file.bytes.View()));
}

}  // namespace Ovra
