#pragma once

#include "platform/view/texture.h"

namespace Ovra {

enum class TextureFilter { Nearest, Bilinear };
enum class TextureWrap { Repeat, Clamp };

// What a display is asked for, in its own colour format. The flat display heeds only the size and the filter: it sorts
// by distance, takes one sample per pixel and never samples beyond the border.
struct RenderTextureSettings {
  int width = 1;
  int height = 1;
  int depthBits = 0;
  TextureFilter filter = TextureFilter::Bilinear;
  TextureWrap wrap = TextureWrap::Clamp;
  int antiAliasing = 1;  // Samples per pixel.
  bool mipmaps = false;
};

// A texture that a camera draws into. The display holds its pixels, from `Create` until `Release` or its destruction;
// outside that time nothing is drawn into it or from it. Main thread only.
class RenderTexture final : public Texture {
 public:
  // Throws ArgumentOutOfRangeError unless both sides are positive.
  explicit RenderTexture(const RenderTextureSettings& settings);

  int Width() const override { return _settings.width; }
  int Height() const override { return _settings.height; }
  const RenderTextureSettings& Settings() const { return _settings; }

  bool IsCreated() const { return _created && IsAlive(); }
  void Create() { _created = true; }
  void Release() { _created = false; }

 private:
  RenderTextureSettings _settings;
  bool _created = false;
};

}  // namespace Ovra
