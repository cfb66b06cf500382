/*
 * Keeps a picture as tightly packed RGBA pixels, top row first, and converts it from and to PNG
 * with libpng's simplified API. Only At counts rows from the bottom.
 */
#include "platform/view/bitmap.h"

#include <png.h>

#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/scope_exit.h"

namespace Ovra {

Bitmap::Bitmap(int width, int height) : _width(width), _height(height) {
  if (const int side = std::min(width, height); side < 1) {
    throw ArgumentOutOfRangeError("A bitmap has at least one pixel.", width < 1 ? "width" : "height", side);
  }
  // Widened before the multiplication, so that the product does not overflow an int.
  _pixels.resize(static_cast<std::size_t>(width) * height);
}

Bitmap Bitmap::FromPng(ByteView png) {
  png_image image{.version = PNG_IMAGE_VERSION};
  // Frees libpng's read state on every way out, including the throws below.
  const ScopeExit close([&] { png_image_free(&image); });
  const auto check = [&](bool succeeded) {
    if (!succeeded) throw InvalidDataError(Format("Not a valid PNG: {}", image.message));
  };

  check(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  // Checked before the pixels are allocated, which limits them to 4096 x 4096 x 4 bytes, or 64
  // MiB.
  if (std::max(image.width, image.height) > MaxPngSide) {
    throw InvalidDataError(Format("A PNG of {} x {} has a side above {}.", image.width, image.height, MaxPngSide));
  }
  Bitmap bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
  // Set after the header is read, which fills in the file's own format; libpng then converts to
  // this one.
  image.format = PNG_FORMAT_RGBA;
  check(png_image_finish_read(&image, nullptr, bitmap._pixels.data(), 0, nullptr));
  return bitmap;
}

Bytes Bitmap::ToPng() const {
  png_image image{.version = PNG_IMAGE_VERSION,
                  .width = static_cast<png_uint_32>(_width),
                  .height = static_cast<png_uint_32>(_height),
                  .format = PNG_FORMAT_RGBA};
  // An upper bound. The write replaces it with the true size, to which the buffer is cut.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  Bytes png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, false, _pixels.data(), 0, nullptr)) {
    throw Error(Format("Cannot make a PNG: {}", image.message));
  }
  png.resize(size);
  return png;
}

Pixel Bitmap::At(int x, int y) const {
  if (x < 0 || x >= _width || y < 0 || y >= _height) {
    throw ArgumentError(Format("({}, {}) lies outside a bitmap of {} x {}.", x, y, _width, _height), "x, y");
  }
  // In a bitmap 10 high, y = 0 is stored row 9 and y = 9 is row 0.
  return _pixels[static_cast<std::size_t>(_height - 1 - y) * _width + x];
}

}  // namespace Ovra
