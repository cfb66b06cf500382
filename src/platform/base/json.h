#pragma once

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/error.h"
#include "platform/base/text.h"

// JSON, and its strict mapping to values. Any thread.
//
// Booleans, numbers, enumerations, strings, vectors, arrays, maps with string keys and records are mapped. A record
// lists its members, and needs no header for that:
//
//   struct Score {
//     int points = 0;
//     void Fields(auto&& field) { field("points", points); }
//   };
namespace Ovra {

// Objects keep their members in order.
using Json = nlohmann::ordered_json;

// The text is not JSON, or a value is not of the kind or in the range that was asked for.
class JsonError : public InvalidDataError {
 public:
  using InvalidDataError::InvalidDataError;
};

// Deeper nesting is refused, so that no reader of the result can run out of stack.
inline constexpr int MaxJsonDepth = 128;

// Skips a byte-order mark. A repeated member has its first place and its last value.
Json ParseJson(std::string_view text);

enum class JsonLayout { Compact, Indented };

// What the writer does with text that is not UTF-8, which JSON cannot hold.
enum class InvalidText {
  Refuse,   // Throws JsonError naming the value: for what must read back as it was, such as a stored record.
  Replace,  // Writes U+FFFD for each invalid byte: for what people read, such as a log line.
};

// Throws JsonError for nesting that `ParseJson` would refuse.
std::string ToJsonText(const Json& json, JsonLayout layout = JsonLayout::Compact,
                       InvalidText invalidText = InvalidText::Refuse);

// Overwrites `value`. Members that a record lacks are ignored, and members that the JSON lacks keep their values.
// Null empties a string, a vector or a map, and leaves a record as it is. An integer may be written as any whole
// number in range, such as 101.0 or 1.01e2. A real number may be the text "NaN", "Infinity" or "-Infinity", which is
// how `ToJson` writes one that is not finite.
template <class T>
void ReadJson(const Json& json, T& value);

// `ReadJson` of one member of an object, if it is there. An error names the member.
template <class T>
void ReadJsonMember(const Json& object, std::string_view name, T& value);

template <class T>
Json ToJson(const T& value);

namespace Detail {

template <class T>
concept JsonRecord = requires(T& record) { record.Fields([](std::string_view, auto&) {}); };

template <class T>
concept JsonMap = std::same_as<typename T::key_type, std::string> && requires { typename T::mapped_type; };

void ExpectJson(bool matches, std::string_view expected, const Json& found);
std::int64_t JsonToInteger(const Json& json, std::int64_t min, std::uint64_t max);
double JsonToReal(const Json& json, double max);
Json RealToJson(float value);
Json RealToJson(double value);

template <class T>
void ReadJsonAt(std::string_view place, const Json& json, T& value) {
  try {
    ReadJson(json, value);
  } catch (const JsonError& error) {
    throw JsonError(std::string(place) + ": " + error.what());
  }
}

}  // namespace Detail

template <class T>
void ReadJson(const Json& json, T& value) {
  using Detail::ExpectJson;
  if constexpr (std::same_as<T, Json>) {
    value = json;
  } else if constexpr (std::same_as<T, bool>) {
    ExpectJson(json.is_boolean(), "true or false", json);
    value = json.get<bool>();
  } else if constexpr (std::integral<T>) {
    value = static_cast<T>(Detail::JsonToInteger(json, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
  } else if constexpr (std::floating_point<T>) {
    value = static_cast<T>(Detail::JsonToReal(json, std::numeric_limits<T>::max()));
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> number{};
    ReadJson(json, number);
    value = static_cast<T>(number);
  } else if constexpr (std::same_as<T, std::string>) {
    ExpectJson(json.is_string() || json.is_null(), "a string", json);
    value = json.is_null() ? std::string() : json.get<std::string>();
  } else if constexpr (Detail::JsonRecord<T>) {
    ExpectJson(json.is_object() || json.is_null(), "an object", json);
    value.Fields([&](std::string_view name, auto& member) { ReadJsonMember(json, name, member); });
  } else if constexpr (Detail::JsonMap<T>) {
    ExpectJson(json.is_object() || json.is_null(), "an object", json);
    value.clear();
    for (const auto& member : json.items()) Detail::ReadJsonAt(member.key(), member.value(), value[member.key()]);
  } else {
    if constexpr (requires { value.resize(0); }) {
      ExpectJson(json.is_array() || json.is_null(), "an array", json);
      value = T(json.size());
    } else {
      ExpectJson(json.is_array() && json.size() == value.size(), "an array of " + std::to_string(value.size()), json);
    }
    for (std::size_t i = 0; i < json.size(); ++i) Detail::ReadJsonAt(std::to_string(i), json[i], value[i]);
  }
}

template <class T>
void ReadJsonMember(const Json& object, std::string_view name, T& value) {
  if (const auto member = object.find(name); member != object.end()) Detail::ReadJsonAt(name, *member, value);
}

template <class T>
Json ToJson(const T& value) {
  if constexpr (std::floating_point<T>) {
    return Detail::RealToJson(value);
  } else if constexpr (std::integral<T> || std::is_enum_v<T> || std::same_as<T, std::string> || std::same_as<T, Json>) {
    return Json(value);
  } else if constexpr (BorrowedText<T>) {
    return std::string(value);
  } else if constexpr (Detail::JsonRecord<T>) {
    Json object = Json::object();
    // One `Fields` serves both directions, so it cannot be const. This visitor only reads.
    const_cast<T&>(value).Fields([&](std::string_view name, const auto& member) { object[name] = ToJson(member); });
    return object;
  } else if constexpr (Detail::JsonMap<T>) {
    Json::object_t object;  // Appended to: setting a member would search all the others.
    for (const auto& [name, member] : value) object.emplace_back(name, ToJson(member));
    return object;
  } else {
    Json array = Json::array();
    for (const auto& element : value) array.push_back(ToJson(element));
    return array;
  }
}

}  // namespace Ovra
