/*
 * Reads the fields that graphics share. The colour may be a text or numbers.
 */
#include "platform/view/graphic.h"

#include "platform/engine/field_reader.h"

namespace Ovra {

void Graphic::ReadFields(const FieldReader& fields) {
  ReadColor(fields, "color", _color);
  fields.Read("raycastTarget", _raycastTarget);
  fields.Read("material", _material);
}

}  // namespace Ovra
