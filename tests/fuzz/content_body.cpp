#include <algorithm>
#include <array>

#include "fuzz_target.h"
#include "platform/io/content_decoder.h"

// The first byte chooses the encodings, the second the size of the pieces in which the rest arrives.
void Ovra::Fuzz::Try(ByteView input) {
  constexpr std::array Encodings{"gzip", "deflate", "br", "zstd", "gzip, br", "deflate, zstd"};
  constexpr std::size_t Enough = 1 << 24;
  if (input.size() < 2) return;
  Detail::ContentDecoder decoder(Encodings[input[0] % Encodings.size()]);
  const std::size_t pieceSize = input[1] + 1U;
  std::size_t decoded = 0;
  for (input = input.subspan(2); !input.empty();) {
    const ByteView piece = input.first(std::min(pieceSize, input.size()));
    input = input.subspan(piece.size());
    const auto take = [&](ByteView out) {
      Require(!out.empty(), "No piece is empty.");
      return (decoded += out.size()) < Enough;
    };
    if (!decoder.Decode(piece, take)) return;
  }
  (void)decoder.IsWhole();
}
