#include "platform/view/render_texture.h"

#include <algorithm>

#include "platform/base/error.h"

namespace Ovra {

RenderTexture::RenderTexture(const RenderTextureSettings& settings) : _settings(settings) {
  if (const int side = std::min(settings.width, settings.height); side < 1) {
    throw ArgumentOutOfRangeError("A render texture has at least one pixel.", "settings", side);
  }
}

}  // namespace Ovra
