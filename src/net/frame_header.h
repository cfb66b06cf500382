#pragma once

#include <array>
#include <cstdint>

#include "net/net_constants.h"
#include "platform/base/bytes.h"

namespace Assets::AOTScript {

// The ten bytes before the payload of every TCP frame and UDP datagram. Any thread.
//
//   | flag: 2, low byte first | id: 2 | payload length: 4 | code: 2 |    (the last three high byte first)
//
// The header is scrambled with the flag as code, and then the payload, as a range of its own, with `code`.
struct FrameHeader {
  using Wire = std::array<std::uint8_t, NetConstants::BaseLength>;

  std::uint16_t id = 0;
  std::uint32_t length = 0;
  std::int16_t code = 0;

  // `flag` only unscrambles. Servers rely on the flag field being compared with nothing.
  static FrameHeader Read(Wire wire, int flag);

  // A whole frame, ready for the wire.
  static Ovra::Bytes BuildFrame(int flag, std::uint16_t id, std::int16_t code, Ovra::ByteView payload);
};

}  // namespace Assets::AOTScript
