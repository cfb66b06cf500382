/*
 * Checks that a compressed body decodes to the same text however it is cut into pieces, and that a
 * stream cut short or followed by foreign bytes does not pass as whole. Decode() feeds a fresh
 * ContentDecoder piece by piece, gathers what reaches the callback, and asks IsWhole() after the
 * last piece. Compressed() makes nearly all of the bodies, so the expected text is known.
 */
#include "platform/io/content_decoder.h"

#include <gmock/gmock.h>

#include "compressed.h"
#include "platform/base/error.h"
#include "platform/base/format.h"

namespace Ovra::Testing {
namespace {

using Detail::ContentDecoder;

struct Decoded {
  std::string text;
  bool isWhole = false;
};

// `body` decoded from `encodings`, arriving in pieces of `pieceSize`.
Decoded Decode(std::string_view encodings, std::string_view body, std::size_t pieceSize) {
  ContentDecoder decoder(encodings);
  Decoded decoded;
  // The last piece may be short: 10 bytes in pieces of 7 go as 7 and 3. Unlike substr(),
  // remove_prefix() does not clamp, hence the minimum.
  for (; !body.empty(); body.remove_prefix(std::min(pieceSize, body.size()))) {
    decoder.Decode(AsBytes(body.substr(0, pieceSize)), [&](ByteView out) { return decoded.text += AsText(out), true; });
  }
  decoded.isWhole = decoder.IsWhole();
  return decoded;
}

std::string TextOfSomeLength() {
  std::string text;
  for (int i = 0; i < 300; ++i) text += Format("{}:{};", i, i * 7919 % 1013);
  return text;
}

TEST(ContentDecoder, DecodesAlikeHoweverTheBodyIsCut) {
  const std::string text = TextOfSomeLength();
  const std::string twoMembers = Compressed("gzip", "first;") + Compressed("gzip", "second");
  struct Case {
    std::string encoding;
    std::string body;
    std::string text;
    bool isWhole = true;
  };
  // A gzip member ends in a checksum and a length of four bytes each. Cutting four bytes off
  // therefore loses no text, yet leaves the stream unfinished. Encodings are listed in the order
  // in which they were applied, so for "gzip, br" the br layer comes off first.
  const std::vector<Case> cases{
      {"gzip", Compressed("gzip", text), text},
      {"gzip", twoMembers, "first;second"},
      {"gzip", twoMembers.substr(0, twoMembers.size() - 4), "first;second", false},
      {"gzip", Compressed("gzip", "first;") + Compressed("gzip", "second", false), "first;second", false},
      {"deflate", Compressed("deflate", text), text},
      {"deflate", Compressed("raw deflate", text), text},
      {"deflate", Compressed("raw deflate", "x"), "x"},
      {"br", Compressed("br", text), text},
      {"zstd", Compressed("zstd", "first;") + Compressed("zstd", "second"), "first;second"},
      {"gzip, br", Compressed("br", Compressed("gzip", text)), text},
  };
  for (const Case& want : cases) {
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{2}, std::size_t{7}, want.body.size()}) {
      const Decoded decoded = Decode(want.encoding, want.body, pieceSize);
      EXPECT_EQ(decoded.text, want.text) << want.encoding << ' ' << want.body.size() << ' ' << pieceSize;
      EXPECT_EQ(decoded.isWhole, want.isWhole) << want.encoding << ' ' << want.body.size() << ' ' << pieceSize;
    }
  }
}

TEST(ContentDecoder, RefusesBytesAfterTheEndThatBeginNoOtherStream) {
  const std::string text = TextOfSomeLength();
  for (const char* encoding : {"gzip", "deflate", "br", "zstd"}) {
    for (const char* after : {"\n", "not a stream of its own"}) {
      const std::string body = Compressed(encoding, text) + after;
      for (const std::size_t pieceSize : {std::size_t{1}, body.size()}) {
        // Refusal may show in two ways, an InvalidDataError or a decoder that is not whole at the
        // end, and both must end up as false here.
        bool isWhole = true;
        try {
          isWhole = Decode(encoding, body, pieceSize).isWhole;
        } catch (const InvalidDataError&) {
          isWhole = false;
        }
        EXPECT_FALSE(isWhole) << encoding << ' ' << after << ' ' << pieceSize;
      }
    }
  }
  // A frame of an early zstd format, which no server sends.
  const std::string early("\x27\xb5\x2f\xfd\x04\x58\x05\xfa\x00", 9);
  for (const std::size_t pieceSize : {std::size_t{4}, early.size()}) {
    EXPECT_THROW(Decode("zstd", early, pieceSize), InvalidDataError) << pieceSize;
  }
}

}  // namespace
}  // namespace Ovra::Testing
