/*
 * Wraps a payload into a UDP datagram and takes it out again. Both directions use the fixed
 * HeadFlag for the header, the code for the payload, and the same size limit. The XorDecode
 * functions apply the payload step alone to bytes the caller owns.
 */
#include "net/packet_codec.h"

#include <algorithm>

#include "core/keyed_xor.h"
#include "net/frame_header.h"
#include "platform/base/error.h"
#include "platform/base/format.h"

namespace Assets::AOTScript {

using namespace Ovra;

Bytes PacketCodec::Encode(int msgType, std::optional<ByteView> payload, std::int16_t incode) {
  if (!payload) throw ArgumentNullError("payload");
  if (payload->size() > NetConstants::MaxPacketSize) {
    throw ArgumentError(Format("UDP payload exceeds max size: {0} > {1}", payload->size(), NetConstants::MaxPacketSize),
                        "payload");
  }
  return FrameHeader::BuildFrame(NetConstants::HeadFlag, static_cast<std::uint16_t>(msgType), incode, *payload);
}

std::optional<DecodedPacket> PacketCodec::Decode(ByteView data) {
  FrameHeader::Wire wire;
  if (data.size() < wire.size()) return std::nullopt;
  std::ranges::copy(data.first(wire.size()), wire.begin());
  const FrameHeader header = FrameHeader::Read(wire, NetConstants::HeadFlag);

  const ByteView rest = data.subspan(wire.size());
  // Both tests must precede `first`, which needs a length within `rest`. Of a 12-byte datagram 2
  // bytes are left after the header, so an announced length of 3 gives none.
  if (header.length > NetConstants::MaxPacketSize || header.length > rest.size()) return std::nullopt;
  // The payload is copied, so unscrambling it leaves the caller's datagram as it was.
  DecodedPacket packet{.Type = header.id, .Payload = ToBytes(rest.first(header.length)), .Incode = header.code};
  ApplyKeyedXor(packet.Payload, packet.Incode);
  return packet;
}

void PacketCodec::XorDecode(std::optional<std::span<std::uint8_t>> data, int incode) {
  if (!data) throw ArgumentNullError("data");
  ApplyKeyedXor(*data, incode);
}

void PacketCodec::XorDecodeRange(std::span<std::uint8_t> buffer, int offset, int count, int incode) {
  // Comes before the range check, so a bad offset with a count of 0 does not throw.
  if (count <= 0) return ApplyKeyedXor({}, incode);  // Even this stores the fallback key.
  // Subtracting avoids a sum that could overflow. In a buffer of 10, offset 8 leaves 2 bytes, so a
  // count of 3 throws.
  if (offset < 0 || count > std::ssize(buffer) - offset) {
    throw ArgumentOutOfRangeError(
        Format("{} bytes from {} on lie outside a buffer of {}.", count, offset, buffer.size()), "offset", offset);
  }
  ApplyKeyedXor(buffer.subspan(offset, count), incode);
}

}  // namespace Assets::AOTScript
