/*
 * Converts bytes to hexadecimal text and back, and cuts ranges out of a shared buffer that stays
 * alive until its last range goes; `Detached` copies a small range so that it stops holding a
 * large buffer.
 */
#include "platform/base/bytes.h"

#include <charconv>

#include "platform/base/error.h"

namespace Ovra {

std::string ToHex(ByteView bytes) {
  constexpr std::string_view Digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) hex += {Digits[byte >> 4], Digits[byte & 0xF]};
  return hex;
}

Bytes FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw FormatError("A hexadecimal text needs an even number of digits.");
  Bytes bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char* pair = &hex[2 * i];
    // Both characters must be consumed: "0x" stops after the zero and is refused.
    if (std::from_chars(pair, pair + 2, bytes[i], 16).ptr != pair + 2) {
      throw FormatError("The text holds a character that is not a hexadecimal digit.");
    }
  }
  return bytes;
}

SharedBytes SharedBytes::Slice(std::size_t offset, std::size_t size) const {
  // Subtracting only after the first test keeps a huge `size` from wrapping the sum round.
  if (offset > _view.size() || size > _view.size() - offset) {
    throw ArgumentError("The range lies outside the buffer.", "size");
  }
  SharedBytes slice = *this;
  slice._view = _view.subspan(offset, size);
  return slice;
}

SharedBytes SharedBytes::Detached() const {
  // Of a 100-byte buffer, a range of 50 is shared further and one of 49 is copied.
  if (!_buffer || _view.size() * 2 >= _buffer->size()) return *this;
  return SharedBytes(ToBytes(_view));
}

}  // namespace Ovra
