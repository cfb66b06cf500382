#include "platform/base/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "platform/base/format.h"

namespace Ovra {
namespace {

// The real numbers that are not finite, as JSON holds them.
constexpr const char* NaN = "NaN";
constexpr const char* Infinity = "Infinity";
constexpr const char* MinusInfinity = "-Infinity";

void CheckDepth(std::size_t depth) {
  if (depth > MaxJsonDepth) throw JsonError(Format("The JSON is nested more than {} levels deep.", MaxJsonDepth));
}

void CheckNesting(const Json& json, std::size_t depth = 1) {
  if (!json.is_structured()) return;
  CheckDepth(depth);
  for (const Json& inner : json) CheckNesting(inner, depth + 1);
}

// Throws JsonError for text that is not UTF-8, with the members and positions that lead to it, as `ReadJson` does.
void CheckText(const Json& json) {
  if (json.is_string() && !IsValidUtf8(json.get_ref<const std::string&>())) throw JsonError("the text is not UTF-8");
  if (!json.is_structured()) return;
  std::size_t index = 0;
  for (auto member = json.begin(); member != json.end(); ++member, ++index) {
    const auto place = [&] { return json.is_object() ? EscapeInvalidUtf8(member.key()) : std::to_string(index); };
    if (json.is_object() && !IsValidUtf8(member.key())) throw JsonError(Format("{}: the name is not UTF-8", place()));
    try {
      CheckText(*member);
    } catch (const JsonError& error) {
      throw JsonError(Format("{}: {}", place(), error.what()));
    }
  }
}

// Makes a value of the parser's findings. The library's own builder searches an object for each member that it adds.
class Builder final : public Json::json_sax_t {
 public:
  Json TakeResult() { return std::move(Close().front()); }

  bool null() override { return Add(nullptr); }
  bool boolean(bool value) override { return Add(value); }
  bool number_integer(std::int64_t value) override { return Add(value); }
  bool number_unsigned(std::uint64_t value) override { return Add(value); }
  bool number_float(double value, const std::string& /*text*/) override { return Add(value); }
  bool string(std::string& value) override { return Add(value); }
  bool binary(Json::binary_t& value) override { return Add(value); }
  bool key(std::string& name) override { return Add(name); }
  bool start_array(std::size_t /*size*/) override { return Open(); }
  bool start_object(std::size_t /*size*/) override { return Open(); }
  bool end_array() override { return Add(Close()); }

  bool end_object() override {
    Json::array_t namesAndValues = Close();
    Json::object_t object;
    object.reserve(namesAndValues.size() / 2);  // So that no member moves.
    std::map<std::string_view, Json*> members;
    for (std::size_t i = 0; i < namesAndValues.size(); i += 2) {
      const auto& name = namesAndValues[i].get_ref<const std::string&>();
      Json*& member = members[name];
      if (!member) member = &object.emplace_back(name, nullptr).second;
      *member = std::move(namesAndValues[i + 1]);
    }
    return Add(std::move(object));
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Json::exception& error) override {
    // Less the library's own code, and less its quotation of the text, which may hold a secret and ends up in logs.
    std::string_view message = error.what();
    message.remove_prefix(message.find(']') + 1);
    throw JsonError(Format("Invalid JSON:{}", message.substr(0, message.find("; last read"))));
  }

 private:
  bool Add(Json value) {
    _open.back().push_back(std::move(value));
    return true;
  }

  bool Open() {
    CheckDepth(_open.size());
    _open.emplace_back();
    return true;
  }

  Json::array_t Close() {
    Json::array_t values = std::move(_open.back());
    _open.pop_back();
    return values;
  }

  std::vector<Json::array_t> _open = std::vector<Json::array_t>(1);  // What each level holds so far, outermost first.
};

// In JSON 101.0 and 1.01e2 are the number 101, as writers of real numbers put it, so a reader takes them as integers.
// Null for a fraction, or for a whole number beyond 64 bits.
Json WholeNumberOf(double number) {
  constexpr double TwoTo63 = 9'223'372'036'854'775'808.0;
  if (number != std::trunc(number) || number < -TwoTo63 || number >= 2 * TwoTo63) return nullptr;
  return number < TwoTo63 ? Json(static_cast<std::int64_t>(number)) : Json(static_cast<std::uint64_t>(number));
}

}  // namespace

Json ParseJson(std::string_view text) {
  Builder builder;
  Json::sax_parse(text, &builder);
  return builder.TakeResult();
}

std::string ToJsonText(const Json& json, JsonLayout layout, InvalidText invalidText) {
  CheckNesting(json);
  const int indent = layout == JsonLayout::Indented ? 2 : -1;
  if (invalidText == InvalidText::Replace) return json.dump(indent, ' ', false, Json::error_handler_t::replace);
  try {
    return json.dump(indent, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::type_error&) {
    CheckText(json);  // Only once the writer has refused, to name the value.
    throw JsonError("the text is not UTF-8");
  }
}

namespace Detail {

void ExpectJson(bool matches, std::string_view expected, const Json& found) {
  if (matches) return;
  throw JsonError(Format("expected {}, found {}", expected, found.is_number() ? found.dump() : found.type_name()));
}

std::int64_t JsonToInteger(const Json& json, std::int64_t min, std::uint64_t max) {
  const Json whole = json.is_number_float() ? WholeNumberOf(json.get<double>()) : nullptr;
  const Json& integer = whole.is_null() ? json : whole;
  const bool negative = integer.is_number_integer() && !integer.is_number_unsigned() && integer.get<std::int64_t>() < 0;
  if (!integer.is_number_integer() ||
      (negative ? integer.get<std::int64_t>() < min : integer.get<std::uint64_t>() > max)) {
    ExpectJson(false, Format("an integer from {} to {}", min, max), json);
  }
  return integer.get<std::int64_t>();
}

double JsonToReal(const Json& json, double max) {
  if (json.is_string()) {
    const auto& text = json.get_ref<const std::string&>();
    if (text == NaN) return std::numeric_limits<double>::quiet_NaN();
    if (text == Infinity) return std::numeric_limits<double>::infinity();
    if (text == MinusInfinity) return -std::numeric_limits<double>::infinity();
  }
  ExpectJson(json.is_number(), "a number", json);
  ExpectJson(std::abs(json.get<double>()) <= max, "a smaller number", json);
  return json.get<double>();
}

Json RealToJson(float value) {
  if (!std::isfinite(value)) return RealToJson(double{value});
  // By way of its shortest text, so that 0.8F is written as 0.8 and not as 0.800000011920929.
  const std::string text = Format("{}", value);
  double widened = value;
  std::from_chars(text.data(), text.data() + text.size(), widened);
  return RealToJson(std::abs(widened) <= std::numeric_limits<float>::max() ? widened : value);
}

Json RealToJson(double value) {
  // JSON has no such numbers. These texts are how writers of records commonly put them.
  if (std::isnan(value)) return NaN;
  if (std::isinf(value)) return value > 0 ? Infinity : MinusInfinity;
  return value;
}

}  // namespace Detail
}  // namespace Ovra
