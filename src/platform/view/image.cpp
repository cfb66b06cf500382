/*
 * Reads an image's sprite and tests the pointer against the alpha of its pixels.
 */
#include "platform/view/image.h"

#include <algorithm>

#include "platform/engine/field_reader.h"

namespace Ovra {

bool Image::IsSolidAt(Vector2 point) const {
  if (!GetTexture()) return true;
  const Bitmap& bitmap = _sprite->GetTexture()->GetBitmap();
  // Of 4 pixels, 0.5 picks index 2. A part of 1 would give 4, so it is clamped to 3.
  const auto index = [](float part, int count) { return std::clamp(static_cast<int>(part * count), 0, count - 1); };
  const Pixel pixel = bitmap.At(index(point.x, bitmap.Width()), index(point.y, bitmap.Height()));
  return pixel.a / 255.0F >= _minimumHitAlpha;
}

void Image::ReadFields(const FieldReader& fields) {
  Graphic::ReadFields(fields);
  fields.Read("sprite", _sprite);
}

}  // namespace Ovra
