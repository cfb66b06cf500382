#include "platform/base/json.h"

#include <charconv>
#include <cmath>

#include "platform/base/format.h"

namespace Ovra {
namespace {

// Counts brackets outside of strings. Whether the text is well formed is left to the parser.
void CheckDepth(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size() && depth >= 0; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      inString = c != '"';
    } else if (c == '"') {
      inString = true;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if ((c == '[' || c == '{') && ++depth > MaxJsonDepth) {
      throw JsonError(Format("The JSON is nested more than {} levels deep.", MaxJsonDepth));
    }
  }
}

}  // namespace

Json ParseJson(std::string_view text) {
  CheckDepth(text);
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {
    // Less the library's own code, and less its quotation of the text, which may hold a secret and ends up in logs.
    std::string_view message = error.what();
    message.remove_prefix(message.find(']') + 1);
    throw JsonError(Format("Invalid JSON:{}", message.substr(0, message.find("; last read"))));
  }
}

std::string ToJsonText(const Json& json, JsonLayout layout) {
  return json.dump(layout == JsonLayout::Indented ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

namespace Detail {

void ExpectJson(bool matches, std::string_view expected, const Json& found) {
  if (matches) return;
  throw JsonError(Format("expected {}, found {}", expected, found.is_number() ? found.dump() : found.type_name()));
}

std::int64_t JsonToInteger(const Json& json, std::int64_t min, std::uint64_t max) {
  const bool negative = json.is_number_integer() && !json.is_number_unsigned() && json.get<std::int64_t>() < 0;
  if (!json.is_number_integer() || (negative ? json.get<std::int64_t>() < min : json.get<std::uint64_t>() > max)) {
    ExpectJson(false, Format("an integer from {} to {}", min, max), json);
  }
  return json.get<std::int64_t>();
}

double JsonToReal(const Json& json, double max) {
  ExpectJson(json.is_number(), "a number", json);
  ExpectJson(std::abs(json.get<double>()) <= max, "a smaller number", json);
  return json.get<double>();
}

Json RealToJson(float value) {
  // By way of its shortest text, so that 0.8F is written as 0.8 and not as 0.800000011920929.
  const std::string text = Format("{}", value);
  double widened = value;
  std::from_chars(text.data(), text.data() + text.size(), widened);
  return RealToJson(std::abs(widened) <= std::numeric_limits<float>::max() ? widened : value);
}

Json RealToJson(double value) {
  if (!std::isfinite(value)) throw JsonError(Format("JSON cannot hold the number {}.", value));
  return value;
}

}  // namespace Detail
}  // namespace Ovra
