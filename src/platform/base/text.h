#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// Text is UTF-8. White space and case follow Unicode, never the locale. An invalid byte counts as one U+FFFD.
// A returned view points into the argument.
namespace Ovra {

inline constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// A text that belongs to someone else: a view, a literal or a pointer to characters.
template <class T>
concept BorrowedText = std::same_as<T, std::string_view> || std::same_as<std::decay_t<T>, char*> ||
                       std::same_as<std::decay_t<T>, const char*>;

// What a T is kept as: a text of any spelling as a `std::string`, and anything else as itself, less const and
// reference.
template <class T>
using SelfContained = std::conditional_t<BorrowedText<std::remove_cvref_t<T>>, std::string, std::remove_cvref_t<T>>;

// `value` as what it is kept as: itself, or the text in a `std::string`. A null pointer is the empty text.
template <class T>
decltype(auto) ToSelfContained(const T& value) {
  if constexpr (std::same_as<std::remove_cvref_t<T>, SelfContained<T>>) {
    return (value);
  } else if constexpr (std::is_pointer_v<std::decay_t<T>>) {
    return value ? SelfContained<T>(value) : SelfContained<T>();
  } else {
    return SelfContained<T>(value);
  }
}

// Without the white space at both ends. U+FEFF is not white space.
std::string_view Trim(std::string_view text);

// Without the leading or trailing run of the given ASCII characters.
std::string_view TrimStart(std::string_view text, std::string_view characters);
std::string_view TrimEnd(std::string_view text, std::string_view characters);
std::string_view Trim(std::string_view text, std::string_view characters);

// Empty or only white space.
inline bool IsBlank(std::string_view text) { return Trim(text).empty(); }

std::string ToLower(std::string_view text);

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return ToLower(a) == ToLower(b); }

// Throws ArgumentError if `from` is empty.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

std::u16string ToUtf16(std::string_view text);

// An unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

std::size_t Utf16Length(std::string_view text);

// With U+FFFD for each invalid byte.
std::string ToValidUtf8(std::string_view text);

bool IsValidUtf8(std::string_view text);

// With \xNN for each invalid byte: for a message that must tell texts apart by the bytes that they hold.
std::string EscapeInvalidUtf8(std::string_view text);

bool IsLetterOrDigit(char32_t character);

// The value of a text of decimal digits only: no sign, no white space. None if it is anything else, or too large.
template <std::integral T>
std::optional<T> ParseDigits(std::string_view text) {
  if (text.empty() || text.front() == '-') return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.begin(), text.end(), value);
  return error == std::errc{} && end == text.end() ? std::optional(value) : std::nullopt;
}

}  // namespace Ovra
