#include "platform/view/text_effect.h"

#include "platform/engine/field_reader.h"
#include "platform/view/html_color.h"

namespace Ovra {

void TextEffect::ReadFields(const FieldReader& fields) {
  ReadColor(fields, "color", _color);
  fields.Read("distance", _distance);
}

}  // namespace Ovra
