#include "core/app_const.h"
#include "net/packet_codec.h"
#include "net/socket.h"
#include "platform/base/file.h"
#include "platform/base/json.h"
#include "support/engine_test.h"
#include "support/test_peer.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace testing;
using Testing::Frame;

std::vector<Frame> Parse(ByteView stream, std::size_t pieceSize) {
  std::vector<Frame> frames;
  SOCKET::ParseState state;
  for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
    SOCKET::ParseReceivedBytes(state, stream.subspan(at, std::min(pieceSize, stream.size() - at)), [&](auto packet) {
      frames.push_back({packet.msgID, std::string(AsText(packet.body))});
      return true;
    });
  }
  return frames;
}

TEST(FrameFormat, MatchesTheKnownAnswersInBothDirections) {
  const Json vectors = ParseJson(AsText(ReadFile(FRAME_VECTORS)));
  ASSERT_THAT(vectors, SizeIs(4));
  for (const Json& known : vectors) {
    AppConst::socketFlag = known["flag"].get<int>();
    AppConst::publicKey.Set(known["publicKey"]);
    const auto id = known["messageId"].get<std::int16_t>();
    const Bytes payload = FromHex(known["payload"].get<std::string>());
    const std::string wire = known["wire"];

    EXPECT_EQ(ToHex(SOCKET::BuildSendBuffer(id, payload, known["code"].get<std::int16_t>())), wire);
    EXPECT_THAT(Parse(FromHex(wire), 1024), ElementsAre(Frame{id, std::string(AsText(payload))})) << wire;
  }
}

TEST(FrameFormat, ScramblesRangesOfAnyLengthWithKeysOfAnyLength) {
  for (const std::size_t keyLength : {1, 7, 64, 1500, 5000}) {
    std::string key;
    for (std::size_t i = 0; i < keyLength; ++i) key += static_cast<char>('!' + i % 89);
    AppConst::publicKey.Set(key);
    for (const int count : {-1, 0, 1, 6, 1023, 1793, 20'001}) {
      Bytes actual(20'010, 0xA5);
      Bytes expected = actual;
      for (int i = 0; i < count; ++i) expected[3 + i] ^= 0x34 ^ key[i % keyLength];
      SOCKET::XorRangeInPlace(actual, 3, count, 0x1234);
      EXPECT_TRUE(actual == expected) << keyLength << ", " << count;
    }
  }
}

TEST(FrameFormat, RefusesRangesOutsideTheBufferAndStoresTheFallbackKeyEvenForNone) {
  Bytes buffer(4);
  for (const auto& [offset, count] : {std::pair{-1, 1}, {1, 4}, {INT_MAX, INT_MAX}}) {
    EXPECT_THROW(PacketCodec::XorDecodeRange(buffer, offset, count, 0), ArgumentOutOfRangeError);
  }
  EXPECT_THROW(PacketCodec::XorDecode(std::nullopt, 0), ArgumentNullError);
  PacketCodec::XorDecodeRange(buffer, 99, 0, 0);
  EXPECT_EQ(AppConst::publicKey.Get(), "ovra");
  PacketCodec::XorDecode(buffer, 0x20);
  EXPECT_EQ(AsText(buffer), "OVRA");
}

TEST(FrameFormat, AStreamGivesTheSamePacketsHoweverItIsCut) {
  const std::string stream = Frame{1, "first", 9}.Wire() + Frame{0x8001, "", 300}.Wire() +
                             Frame{0xFFFF, std::string(40, 'x'), 0xFFFF}.Wire() + Frame{4, ""}.Wire();
  for (std::size_t pieceSize = 1; pieceSize <= stream.size(); ++pieceSize) {
    EXPECT_THAT(Parse(AsBytes(stream), pieceSize),
                ElementsAre(Frame{1, "first"}, Frame{-32767, ""}, Frame{-1, std::string(40, 'x')}, Frame{4, ""}))
        << pieceSize;
  }
}

TEST(FrameFormat, AStreamMayNotAnnounceMoreThanFourMebibytes) {
  EXPECT_THAT(Parse(AsBytes(Frame{}.Wire(4'194'304)), 10), IsEmpty());
  for (const std::uint32_t length : {4'194'305U, 0x8000'0000U}) {
    EXPECT_ERROR(Parse(AsBytes(Frame{}.Wire(length)), 10), InvalidDataError,
                 "Socket payload length is out of range: " + std::to_string(length));
  }
}

TEST(FrameFormat, DatagramsKeepTheirOwnFlagAndAnUnsignedType) {
  AppConst::socketFlag = 0x1111;
  const std::string payload(1024, 'p');
  const std::string wire = Frame{0xFFFF, payload, 0xFFFE}.Wire();
  EXPECT_EQ(AsText(PacketCodec::Encode(0x1FFFF, AsBytes(payload), -2)), wire);
  EXPECT_THAT(PacketCodec::Decode(AsBytes("??" + wire.substr(2) + "tail")),
              Optional(FieldsAre(65535, ToBytes(AsBytes(payload)), -2)));
  EXPECT_THAT(PacketCodec::Decode(PacketCodec::Encode(7, Bytes())), Optional(FieldsAre(7, IsEmpty(), 0)));

  EXPECT_ERROR(PacketCodec::Encode(1, Bytes(1025)), ArgumentError, "UDP payload exceeds max size: 1025 > 1024");
  EXPECT_THROW(PacketCodec::Encode(1, std::nullopt), ArgumentNullError);
  for (const std::string& malformed : {wire.substr(0, 9), wire.substr(0, wire.size() - 1),
                                       Frame{1, payload + "p"}.Wire(), Frame{1, "p"}.Wire(0x8000'0001)}) {
    EXPECT_FALSE(PacketCodec::Decode(AsBytes(malformed))) << malformed.size();
  }
}

}  // namespace
}  // namespace Assets::AOTScript
