/*
 * Adds the texture to the fields that Graphic reads.
 */
#include "platform/view/raw_image.h"

#include "platform/engine/field_reader.h"

namespace Ovra {

void RawImage::ReadFields(const FieldReader& fields) {
  Graphic::ReadFields(fields);
  fields.Read("texture", _texture);
}

}  // namespace Ovra
