#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "net/net_constants.h"
#include "platform/base/bytes.h"

namespace Assets::AOTScript {

struct DecodedPacket {
  int Type = 0;  // From 0 to 65535.
  Ovra::Bytes Payload;
  std::int16_t Incode = 0;
};

// Builds and reads UDP datagrams: see `FrameHeader`. Missing bytes, unlike empty ones, are an ArgumentNullError. Any
// thread.
class PacketCodec {
 public:
  PacketCodec() = delete;

  // Keeps the low 16 bits of `msgType`. Throws ArgumentError above `NetConstants::MaxPacketSize` bytes.
  static Ovra::Bytes Encode(int msgType, std::optional<Ovra::ByteView> payload, std::int16_t incode = 0);

  // None for a datagram that is malformed or cut short. Bytes after the payload are ignored.
  static std::optional<DecodedPacket> Decode(Ovra::ByteView data);

  // These scramble or unscramble in place. A count of 0 or less changes nothing, and a range that leaves the buffer is
  // an ArgumentOutOfRangeError.
  static void XorDecode(std::optional<std::span<std::uint8_t>> data, int incode);
  static void XorDecodeRange(std::span<std::uint8_t> buffer, int offset, int count, int incode);
};

}  // namespace Assets::AOTScript
