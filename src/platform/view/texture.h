#pragma once

#include <utility>

#include "platform/engine/asset_store.h"
#include "platform/view/bitmap.h"

namespace Ovra {

// A picture of any kind that can be drawn. As an asset, a PNG file.
class Texture : public Object {
 public:
  static Ref<Texture> Decode(const AssetFile& file);

  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

// A texture whose pixels are known and never change.
class BitmapTexture final : public Texture {
 public:
  explicit BitmapTexture(Bitmap bitmap) : _bitmap(std::move(bitmap)) {}
  static Ref<BitmapTexture> Decode(const AssetFile& file);

  int Width() const override { return _bitmap.Width(); }
  int Height() const override { return _bitmap.Height(); }
  const Bitmap& GetBitmap() const { return _bitmap; }

 private:
  Bitmap _bitmap;
};

}  // namespace Ovra
