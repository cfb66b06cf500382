/*
 * Parses HTML colours and reads them from templates. Names are looked up in a table of hex digits,
 * so both notations end in ParseHexColor.
 */
#include "platform/view/html_color.h"

#include <array>
#include <charconv>
#include <utility>

#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/engine/field_reader.h"

namespace Ovra {
namespace {

// The names are in lower case, as the lookup compares them with lowered text.
constexpr std::pair<std::string_view, std::string_view> NamedColors[] = {
    {"aqua", "0ff"},      {"black", "000"},     {"blue", "00f"},     {"cyan", "0ff"},      {"fuchsia", "f0f"},
    {"gray", "808080"},   {"green", "008000"},  {"grey", "808080"},  {"lime", "0f0"},      {"magenta", "f0f"},
    {"maroon", "800000"}, {"navy", "000080"},   {"olive", "808000"}, {"orange", "ffa500"}, {"purple", "800080"},
    {"red", "f00"},       {"silver", "c0c0c0"}, {"teal", "008080"},  {"white", "fff"},     {"yellow", "ff0"},
};

std::optional<Color> ParseHexColor(std::string_view digits) {
  const bool isShort = digits.size() == 3 || digits.size() == 4;
  if (!isShort && digits.size() != 6 && digits.size() != 8) return std::nullopt;

  const std::size_t width = isShort ? 1 : 2;
  // Alpha stays 1 when only three parts are given.
  std::array<float, 4> parts{0, 0, 0, 1};
  for (std::size_t i = 0; i < digits.size() / width; ++i) {
    const std::string_view part = digits.substr(i * width, width);
    unsigned value = 0;
    // Must consume the whole part: "g0" stops at once and "0g" after one digit, and both are
    // refused.
    if (std::from_chars(part.begin(), part.end(), value, 16).ptr != part.end()) return std::nullopt;
    // A short digit counts twice, as 8 * 0x11 = 136 = 0x88. So "f80" gives 255, 136, 0, or about
    // (1, 0.53, 0, 1).
    parts[i] = static_cast<float>(isShort ? value * 0x11 : value) / 255;
  }
  return Color{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace

std::optional<Color> ParseHtmlColor(std::string_view text) {
  if (text.starts_with('#')) return ParseHexColor(text.substr(1));
  const std::string wanted = ToLower(text);
  for (const auto& [name, digits] : NamedColors) {
    if (name == wanted) return ParseHexColor(digits);
  }
  return std::nullopt;
}

void ReadColor(const FieldReader& fields, std::string_view name, Color& color) {
  Json value;
  fields.Read(name, value);
  // What is not a string is read as a plain Color.
  if (!value.is_string()) return fields.Read(name, color);

  const auto text = value.get<std::string>();
  const std::optional<Color> parsed = ParseHtmlColor(text);
  // Thrown before the assignment, so a bad text leaves the colour as it was.
  if (!parsed) throw InvalidDataError(Format("{}: '{}' is not a colour", name, text));
  color = *parsed;
}

}  // namespace Ovra
