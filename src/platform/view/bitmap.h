#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/bytes.h"

namespace Ovra {

// Not premultiplied.
struct Pixel {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  bool operator==(const Pixel&) const = default;
};

// A picture in memory. Any thread.
class Bitmap {
 public:
  // A PNG with a longer side is refused, so that a few bad bytes cannot claim all memory.
  static constexpr int MaxPngSide = 4096;

  // All transparent. Throws ArgumentOutOfRangeError unless both sides are positive.
  Bitmap(int width, int height);

  // Throws InvalidDataError.
  static Bitmap FromPng(ByteView png);
  Bytes ToPng() const;

  int Width() const { return _width; }
  int Height() const { return _height; }

  // Counted from the lower left, like the screen. Throws ArgumentError outside the picture.
  Pixel At(int x, int y) const;

  // Row by row from the top, as files and displays have them.
  std::span<Pixel> Pixels() { return _pixels; }
  std::span<const Pixel> Pixels() const { return _pixels; }

 private:
  int _width;
  int _height;
  std::vector<Pixel> _pixels;
};

}  // namespace Ovra
