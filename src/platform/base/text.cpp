/*
 * Decodes, measures, cuts and rewrites text one Unicode character at a time, with utf8proc for
 * decoding, encoding and character data. The loops over UTF-8 text take characters off the front
 * of a view until it is empty, so every step must remove at least one byte. An invalid byte is
 * stepped over alone and the text after it is still read. The trims return views into their
 * argument, while the conversions build new strings. Nothing is kept between calls.
 */
#include "platform/base/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

#include "platform/base/bytes.h"
#include "platform/base/error.h"
#include "platform/base/format.h"

namespace Ovra {
namespace {

constexpr char32_t Replacement = 0xFFFD;
constexpr char32_t FirstSupplementary = 0x10000;
constexpr char16_t HighSurrogate = 0xD800;
constexpr char16_t LowSurrogate = 0xDC00;

// Each half of a pair has 0x400 values, so the high ones are 0xD800 to 0xDBFF and the low ones
// 0xDC00 to 0xDFFF.
bool IsSurrogate(char32_t unit, char16_t kind) { return unit >= kind && unit < kind + 0x400U; }

// The number of bytes of the first character of a text that is not empty, or no positive number if it is invalid.
std::ptrdiff_t LengthOfFirst(std::string_view text, char32_t* character = nullptr) {
  utf8proc_int32_t decoded = 0;
  const auto length = utf8proc_iterate(AsBytes(text).data(), std::ssize(text), &decoded);
  // After a failure this is no character, so a caller has to look at the length first.
  if (character) *character = static_cast<char32_t>(decoded);
  return length;
}

// Removes the first character from a text that is not empty, and returns it.
char32_t TakeFirst(std::string_view& text) {
  char32_t character = 0;
  const auto length = LengthOfFirst(text, &character);
  // One byte goes even if it is invalid, or the callers' loops would never end. A character cut
  // short to the bytes E2 82 therefore yields two replacements.
  text.remove_prefix(length > 0 ? length : 1);
  return length > 0 ? character : Replacement;
}

// Four bytes are the most that UTF-8 needs for a character. Surrogates must be replaced before
// they get here, as ToUtf8 does, because the encoder does not turn them away.
void Append(std::string& text, char32_t character) {
  std::array<std::uint8_t, 4> bytes{};
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(character), bytes.data());
  text += AsText(ByteView(bytes).first(length));
}

utf8proc_category_t CategoryOf(char32_t character) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(character));
}

bool IsWhiteSpace(char32_t character) {
  const auto category = CategoryOf(character);
  // Tab to carriage return and U+0085 are control characters by category, so they are named one by
  // one. The separators for space, line and paragraph are neighbours in utf8proc's enumeration.
  return (character >= '\t' && character <= '\r') || character == 0x85 ||
         (category >= UTF8PROC_CATEGORY_ZS && category <= UTF8PROC_CATEGORY_ZP);
}

}  // namespace

std::string_view Trim(std::string_view text) {
  // Both start at the end, so a text without anything to keep gives an empty view. In " a b " the
  // "a" sets the range to 1 and 2, and the "b" moves only its end, to 4, which leaves "a b".
  std::size_t begin = text.size();
  std::size_t end = text.size();
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t position = text.size() - rest.size();
    if (IsWhiteSpace(TakeFirst(rest))) continue;
    begin = std::min(begin, position);
    end = text.size() - rest.size();
  }
  return text.substr(begin, end - begin);
}

// The search compares single bytes, so a character of several bytes in the set would match parts
// of other characters. If nothing is left, the minimum turns `npos` into the size, as `substr`
// throws for a start beyond the end.
std::string_view TrimStart(std::string_view text, std::string_view characters) {
  return text.substr(std::min(text.find_first_not_of(characters), text.size()));
}

std::string_view TrimEnd(std::string_view text, std::string_view characters) {
  const std::size_t last = text.find_last_not_of(characters);
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view Trim(std::string_view text, std::string_view characters) {
  return TrimEnd(TrimStart(text, characters), characters);
}

// Maps each character by itself, without regard to its neighbours. The result can differ in length
// from the text, and invalid bytes come out as U+FFFD, so EqualsIgnoreCase does not tell them
// apart.
std::string ToLower(std::string_view text) {
  std::string lower;
  while (!text.empty()) Append(lower, utf8proc_tolower(static_cast<utf8proc_int32_t>(TakeFirst(text))));
  return lower;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty text would be found at the front again and again without anything being removed.
  if (from.empty()) throw ArgumentError("The text to replace is empty.", "from");
  std::string result;
  for (std::size_t found; (found = text.find(from)) != std::string_view::npos;) {
    result.append(text.substr(0, found)).append(to);
    // The search goes on behind the match and never looks at what was put in: "aaa" with "aa"
    // replaced by "b" becomes "ba".
    text.remove_prefix(found + from.size());
  }
  return result.append(text);
}

std::string ToValidUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string valid;
  // Only a first guess, since an invalid byte grows to the three bytes of U+FFFD.
  valid.reserve(text.size());
  while (!text.empty()) Append(valid, TakeFirst(text));
  return valid;
}

bool IsValidUtf8(std::string_view text) {
  // Plain ASCII needs no decoding. The empty text passes here too, as valid.
  if (std::ranges::all_of(text, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) return true;
  while (!text.empty()) {
    const auto length = LengthOfFirst(text);
    if (length <= 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string EscapeInvalidUtf8(std::string_view text) {
  std::string escaped;
  while (!text.empty()) {
    const auto length = LengthOfFirst(text);
    if (length > 0) {
      escaped += text.substr(0, length);
    } else {
      // Where `char` is signed, a byte such as 0xFF would be a negative number without the cast.
      escaped += Format("\\x{:02X}", static_cast<unsigned char>(text.front()));
    }
    text.remove_prefix(length > 0 ? length : 1);
  }
  return escaped;
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string units;
  while (!text.empty()) {
    const char32_t character = TakeFirst(text);
    if (character < FirstSupplementary) {
      units += static_cast<char16_t>(character);
    } else {
      // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D, and its lower ten,
      // 0x200, give 0xDE00. The low half needs no subtraction, as 0x10000 has none of those bits.
      units += static_cast<char16_t>(HighSurrogate + ((character - FirstSupplementary) >> 10));
      units += static_cast<char16_t>(LowSurrogate + (character & 0x3FF));
    }
  }
  return units;
}

std::string ToUtf8(std::u16string_view text) {
  std::string utf8;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t character = text[i];
    if (IsSurrogate(character, HighSurrogate) && i + 1 < text.size() && IsSurrogate(text[i + 1], LowSurrogate)) {
      // Taking the low half also moves the index, so that the loop does not meet it again as an
      // unpaired one.
      character = FirstSupplementary + ((character - HighSurrogate) << 10) + (text[++i] - LowSurrogate);
    } else if (IsSurrogate(character, HighSurrogate) || IsSurrogate(character, LowSurrogate)) {
      character = Replacement;
    }
    Append(utf8, character);
  }
  return utf8;
}

// The size that ToUtf16 would give, without building the string; an invalid byte counts as one
// unit.
std::size_t Utf16Length(std::string_view text) {
  std::size_t length = 0;
  while (!text.empty()) length += TakeFirst(text) < FirstSupplementary ? 1 : 2;
  return length;
}

bool IsLetterOrDigit(char32_t character) {
  const auto category = CategoryOf(character);
  // The five letter categories are neighbours in the enumeration. Of the numbers only decimal
  // digits count, so "½" does not.
  return (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO) || category == UTF8PROC_CATEGORY_ND;
}

}  // namespace Ovra
