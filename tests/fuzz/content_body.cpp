#include <algorithm>
#include <array>
#include <string>

#include "fuzz_target.h"
#include "platform/io/content_decoder.h"

namespace {

using namespace Ovra;

struct Decoded {
  std::string text;
  bool isWhole = false;
  bool isValid = true;
  bool hasStopped = false;  // At the most that it keeps.
};

Decoded Decode(std::string_view encodings, ByteView body, std::size_t pieceSize) {
  constexpr std::size_t Enough = 1 << 22;
  Decoded decoded;
  try {
    Detail::ContentDecoder decoder(encodings);
    const auto take = [&](ByteView out) {
      Fuzz::Require(!out.empty(), "No piece is empty.");
      decoded.text += AsText(out.first(std::min(out.size(), Enough - decoded.text.size())));
      return decoded.text.size() < Enough;
    };
    while (!body.empty() && !decoded.hasStopped) {
      const ByteView piece = body.first(std::min(pieceSize, body.size()));
      body = body.subspan(piece.size());
      decoded.hasStopped = !decoder.Decode(piece, take);
    }
    decoded.isWhole = decoder.IsWhole();
  } catch (const InvalidDataError&) {
    decoded.isValid = false;
  }
  return decoded;
}

}  // namespace

// The first byte chooses the encodings, the second the size of the pieces in which the rest arrives. However it is
// cut, a body decodes as it does in one piece.
void Ovra::Fuzz::Try(ByteView input) {
  constexpr std::array Encodings{"gzip", "deflate", "br", "zstd", "gzip, br", "deflate, zstd"};
  if (input.size() < 2) return;
  const char* encodings = Encodings[input[0] % Encodings.size()];
  const ByteView body = input.subspan(2);
  const Decoded inPieces = Decode(encodings, body, input[1] + 1U);
  const Decoded whole = Decode(encodings, body, body.size());
  if (inPieces.hasStopped || whole.hasStopped) {
    Require(inPieces.text.starts_with(whole.text) || whole.text.starts_with(inPieces.text), "Pieces decode alike.");
    return;
  }
  Require(inPieces.isValid == whole.isValid, "Pieces are refused alike.");
  if (!whole.isValid) return;
  Require(inPieces.text == whole.text, "Pieces decode alike.");
  Require(inPieces.isWhole == whole.isWhole, "Pieces end alike.");
}
