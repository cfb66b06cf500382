#pragma once

#include <cstdint>
#include <span>

namespace Assets::AOTScript {

// Scrambles or unscrambles frames, datagrams and the player log, in place. This hides nothing from a determined reader.
//
// Byte i is XORed with the low 8 bits of `code` and of UTF-16 unit i of the endlessly repeated `AppConst::publicKey`.
// An empty key is first replaced by the fallback key, for good. Any thread.
void ApplyKeyedXor(std::span<std::uint8_t> bytes, int code);

}  // namespace Assets::AOTScript
