/*
 * Cuts a received byte stream into packets and builds outgoing frames, on plain bytes without a
 * connection. The caller's `ParseState` carries an unfinished frame from one call to the next, so
 * one state belongs to one stream, fed in order. A full header is decoded first, then the body is
 * gathered, unscrambled and delivered.
 */
#include <algorithm>

#include "core/app_const.h"
#include "net/packet_codec.h"
#include "net/socket.h"
#include "platform/base/error.h"
#include "platform/base/format.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

ByteView TakeAtMost(ByteView& bytes, std::size_t count) {
  const ByteView taken = bytes.first(std::min(count, bytes.size()));
  bytes = bytes.subspan(taken.size());
  return taken;
}

SOCKET::NetPacket CompletePacket(SOCKET::ParseState& state) {
  SOCKET::NetPacket packet{.msgID = state.MessageId, .body = std::move(state.BodyBuffer)};
  // The length and key come from `state`, so the reset has to follow. It also leaves the state
  // ready for the next frame before `deliver` runs.
  SOCKET::XorRangeInPlace(packet.body, 0, state.BodyLength, state.DecodeKey);
  state.ResetParser();
  return packet;
}

}  // namespace

Bytes SOCKET::BuildSendBuffer(std::int16_t messageId, ByteView payload, std::int16_t sendSequence) {
  return FrameHeader::BuildFrame(AppConst::socketFlag, static_cast<std::uint16_t>(messageId), sendSequence, payload);
}

bool SOCKET::ParseReceivedBytes(ParseState& state, ByteView bytes, const std::function<bool(NetPacket)>& deliver) {
  while (!bytes.empty()) {
    if (state.HeaderBytes < MsgHeadSize) {
      const ByteView head = TakeAtMost(bytes, MsgHeadSize - state.HeaderBytes);
      std::ranges::copy(head, state.HeaderBuffer.begin() + state.HeaderBytes);
      state.HeaderBytes += static_cast<int>(head.size());
      if (state.HeaderBytes < MsgHeadSize) break;
      DecodeHeader(state);
    }
    // A body of 10 bytes that arrives as 4 and then 8 stays open after the first call. The second
    // takes 6 and leaves 2 for the next header. A length of 0 takes nothing and completes at once.
    const ByteView body = TakeAtMost(bytes, state.BodyLength - state.BodyBuffer.size());
    state.BodyBuffer.insert(state.BodyBuffer.end(), body.begin(), body.end());
    if (std::ssize(state.BodyBuffer) < state.BodyLength) break;
    if (!deliver(CompletePacket(state))) return false;
  }
  return true;
}

void SOCKET::DecodeHeader(ParseState& state) {
  const FrameHeader header = FrameHeader::Read(state.HeaderBuffer, AppConst::socketFlag);
  state.MessageId = static_cast<std::int16_t>(header.id);
  // Checked before the reserve below, so that a length from the wire cannot demand more memory
  // than `MaxMsgSize`.
  if (header.length > MaxMsgSize) {
    throw InvalidDataError(Format("Socket payload length is out of range: {}", header.length));
  }
  state.BodyLength = static_cast<int>(header.length);
  state.BodyBuffer.clear();
  state.BodyBuffer.reserve(header.length);
  state.DecodeKey = header.code;
}

void SOCKET::XorRangeInPlace(std::optional<std::span<std::uint8_t>> buffer, int offset, int count, int code) {
  if (!buffer) throw ArgumentNullError("buffer");
  PacketCodec::XorDecodeRange(*buffer, offset, count, code);
}

}  // namespace Assets::AOTScript
