#include "platform/view/text_graphic.h"

#include "platform/base/format.h"
#include "platform/engine/field_reader.h"

namespace Ovra {
namespace {

TextAlignment ParseAlignment(std::string_view name) {
  if (name == "left") return TextAlignment::Left;
  if (name == "center") return TextAlignment::Center;
  if (name == "right") return TextAlignment::Right;
  throw InvalidDataError(Format("alignment: '{}' is not left, center or right", name));
}

}  // namespace

void TextGraphic::ReadFields(const FieldReader& fields) {
  Graphic::ReadFields(fields);
  fields.Read("text", _text);
  fields.Read("fontSize", _fontSize);
  std::string alignment = "left";
  fields.Read("alignment", alignment);
  _alignment = ParseAlignment(alignment);
}

}  // namespace Ovra
