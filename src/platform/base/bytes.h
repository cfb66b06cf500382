#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Ovra {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

inline Bytes ToBytes(ByteView bytes) { return {bytes.begin(), bytes.end()}; }

// The bytes of an integer, the least significant first.
template <std::integral T>
std::array<std::uint8_t, sizeof(T)> LittleEndian(T value) {
  std::array<std::uint8_t, sizeof(T)> bytes{};
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

// The way back. The caller has checked that `bytes` holds a whole T from `offset` on.
template <std::integral T>
T ReadLittleEndian(ByteView bytes, std::size_t offset = 0) {
  std::make_unsigned_t<T> value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = value << 8 | bytes[offset + i];
  return static_cast<T>(value);
}

// Two lower-case digits per byte.
std::string ToHex(ByteView bytes);

// Takes digits of either case. Throws FormatError, which never quotes the text: it may be a key.
Bytes FromHex(std::string_view hex);

// A range of an immutable buffer that keeps the buffer alive. Cheap to copy, and readable from any thread.
class SharedBytes {
 public:
  SharedBytes() = default;
  explicit SharedBytes(Bytes bytes) : _buffer(std::make_shared<const Bytes>(std::move(bytes))), _view(*_buffer) {}

  ByteView View() const { return _view; }

  // Throws ArgumentError unless the range lies inside this one.
  SharedBytes Slice(std::size_t offset, std::size_t size) const;

  // The same bytes, in a buffer that holds at most as much again: a copy, unless they are most of their buffer.
  SharedBytes Detached() const;

 private:
  std::shared_ptr<const Bytes> _buffer;
  ByteView _view;
};

}  // namespace Ovra
