#include "core/tools_cs_aot.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

constexpr auto Nowhere = std::string_view::npos;

// The number of UTF-16 units in the character that `unit` belongs to.
std::size_t WidthOf(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF ? 2 : 1; }

// Finds what "(?<=\()[^\)]+(?=\))" would for round brackets, in one pass and without recursion.
std::vector<std::string> TextsBetween(std::string_view content, char opening, char closing) {
  std::vector<std::string> values;
  for (std::size_t begin; (begin = content.find(opening)) != Nowhere;) {
    content.remove_prefix(begin + 1);
    const std::size_t length = content.find(closing);
    if (length == Nowhere) break;
    if (length > 0) std::erase(values.emplace_back(content.substr(0, length)), opening);
    content.remove_prefix(length + 1);
  }
  return values;
}

}  // namespace

std::string ToolsCSAOT::TrimEnterLine(std::string_view temp) {
  const std::u16string units = ToUtf16(temp);
  if (units.empty() || units.size() == WidthOf(units.front())) {
    throw ArgumentOutOfRangeError("The text has fewer than 2 characters.", "temp", units.empty() ? 0 : 1);
  }
  std::u16string_view inner = units;
  inner.remove_prefix(WidthOf(inner.front()));
  inner.remove_suffix(WidthOf(inner.back()));
  return ReplaceAll(ToUtf8(inner), R"(\n)", R"( \r\n )");
}

std::vector<std::string> ToolsCSAOT::Match(std::string_view content) { return TextsBetween(content, '(', ')'); }

std::vector<std::string> ToolsCSAOT::MatchPos(std::string_view content) { return TextsBetween(content, '{', '}'); }

std::vector<std::string> ToolsCSAOT::MatchMid(std::string_view content) { return TextsBetween(content, '[', ']'); }

std::string ToolsCSAOT::Replace(std::string_view ct, std::string_view ct2, std::string_view ct3) {
  return ReplaceAll(ct, ct2, ct3);
}

std::vector<std::string> ToolsCSAOT::Split(std::string_view splitString, std::string_view split) {
  std::vector<std::string> slots(1);
  for (std::size_t length; !split.empty() && (length = splitString.find(split)) != Nowhere;) {
    slots.emplace_back(splitString.substr(0, length));
    splitString.remove_prefix(length + split.size());
  }
  slots.emplace_back(splitString);
  return slots;
}

bool ToolsCSAOT::Contains(std::string_view a, std::string_view b) { return a.find(b) != Nowhere; }

}  // namespace Assets::AOTScript
