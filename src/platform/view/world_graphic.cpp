#include "platform/view/world_graphic.h"

#include "platform/engine/field_reader.h"

namespace Ovra {

void WorldGraphic::ReadFields(const FieldReader& fields) {
  fields.Read("sortingOrder", _sortingOrder);
  fields.Read("material", _material);
}

}  // namespace Ovra
