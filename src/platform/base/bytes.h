#pragma once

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

 private:
  std::shared_ptr<const Bytes> _buffer;
  ByteView _view;
};

}  // namespace Ovra
