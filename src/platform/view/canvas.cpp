/*
 * Reads a canvas's sorting and camera from its stored fields, with the member defaults beforehand.
 */
#include "platform/view/canvas.h"

#include "platform/engine/field_reader.h"

namespace Ovra {

void Canvas::ReadFields(const FieldReader& fields) {
  fields.Read("sortingOrder", _sortingOrder);
  fields.Read("overrideSorting", _overrideSorting);
  fields.Read("renderCamera", _renderCamera);
}

}  // namespace Ovra
