#include "core/keyed_xor.h"

#include <algorithm>

#include "core/app_const.h"
#include "core/build_settings.h"
#include "platform/base/bytes.h"
#include "platform/base/text.h"

namespace Assets::AOTScript {

void ApplyKeyedXor(std::span<std::uint8_t> bytes, int code) {
  const std::u16string key = Ovra::ToUtf16(AppConst::publicKey.With([](std::string& stored) {
    if (stored.empty()) stored = BuildSettings::FallbackKey;
    return stored;
  }));

  // A tile of whole repetitions of the key needs no modulo per byte, so the loop below vectorises.
  // Doubling makes its size a multiple of the vector width too.
  constexpr std::size_t MinTileSize = 512;
  std::size_t tileSize = key.size();
  while (tileSize < std::min(bytes.size(), MinTileSize)) tileSize *= 2;
  Ovra::Bytes tile(tileSize);
  std::ranges::transform(key, tile.begin(), [code](char16_t unit) { return static_cast<std::uint8_t>(unit ^ code); });
  for (std::size_t size = key.size(); size < tileSize; size *= 2) std::copy_n(tile.data(), size, tile.data() + size);

  while (!bytes.empty()) {
    const auto piece = bytes.first(std::min(bytes.size(), tile.size()));
    std::ranges::transform(piece, tile, piece.begin(), std::bit_xor<std::uint8_t>());
    bytes = bytes.subspan(piece.size());
  }
}

}  // namespace Assets::AOTScript
