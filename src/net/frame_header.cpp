/*
 * Turns header fields into wire bytes and back. BuildFrame scrambles header and payload as two
 * separate ranges, while Read undoes the header only and leaves the payload to its caller, who
 * needs the code from the header for it.
 */
#include "net/frame_header.h"

#include "core/keyed_xor.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

// Shortens the caller's view, so successive calls read successive fields: 01 02 gives 258, and the
// next call starts at the third byte.
template <class T>
T TakeBigEndian(ByteView& bytes) {
  std::uint32_t value = 0;
  for (const std::uint8_t byte : bytes.first(sizeof(T))) value = value << 8 | byte;
  bytes = bytes.subspan(sizeof(T));
  return static_cast<T>(value);
}

// The argument's type sets the width, hence the cast of the payload size: a 64-bit size would
// write eight bytes, not four.
void AppendBigEndian(Bytes& bytes, auto value) {
  for (int shift = 8 * (sizeof(value) - 1); shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

}  // namespace

FrameHeader FrameHeader::Read(Wire wire, int flag) {
  ApplyKeyedXor(wire, flag);
  ByteView fields = ByteView(wire).subspan(NetConstants::FlagLength);
  return {.id = TakeBigEndian<std::uint16_t>(fields),
          .length = TakeBigEndian<std::uint32_t>(fields),
          .code = TakeBigEndian<std::int16_t>(fields)};
}

Bytes FrameHeader::BuildFrame(int flag, std::uint16_t id, std::int16_t code, ByteView payload) {
  Bytes frame;
  frame.reserve(NetConstants::BaseLength + payload.size());
  frame.push_back(static_cast<std::uint8_t>(flag));
  frame.push_back(static_cast<std::uint8_t>(flag >> 8));
  AppendBigEndian(frame, id);
  AppendBigEndian(frame, static_cast<std::uint32_t>(payload.size()));
  AppendBigEndian(frame, code);
  // Must come before the payload is appended, as it covers the whole of `frame`.
  ApplyKeyedXor(frame, flag);

  frame.insert(frame.end(), payload.begin(), payload.end());
  ApplyKeyedXor(std::span(frame).subspan(NetConstants::BaseLength), code);
  return frame;
}

}  // namespace Assets::AOTScript
