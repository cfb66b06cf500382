/*
 * Reads vectors and colors through arrays of their components, and turns a link or an asset that
 * was not found into an error. The reads here end in the general `Read`, which notes the name and
 * decodes the JSON.
 */
#include "platform/engine/field_reader.h"

#include <algorithm>
#include <array>

#include "platform/base/format.h"
#include "platform/base/type_name.h"

namespace Ovra {

void FieldReader::Read(std::string_view name, Vector2& value) const {
  // The array starts with the present value, so an absent field writes back what was there.
  std::array parts{value.x, value.y};
  Read(name, parts);
  value = {parts[0], parts[1]};
}

void FieldReader::Read(std::string_view name, Vector3& value) const {
  std::array parts{value.x, value.y, value.z};
  Read(name, parts);
  value = {parts[0], parts[1], parts[2]};
}

void FieldReader::Read(std::string_view name, Color& value) const {
  std::array parts{value.r, value.g, value.b, value.a};
  Read(name, parts);
  value = {parts[0], parts[1], parts[2], parts[3]};
}

bool FieldReader::Asked(std::string_view name) const { return std::ranges::find(_asked, name) != _asked.end(); }

std::string FieldReader::Text(std::string_view name) const {
  std::string text;
  Read(name, text);
  return text;
}

void FieldReader::ThrowNotFound(std::string_view name, TypeId type) const {
  throw InvalidDataError(Format("{}: there is no {} at '{}'", name, ShortTypeName(type), Text(name)));
}

}  // namespace Ovra
