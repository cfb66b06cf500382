/*
 * Fills the group's opacity and its two pointer switches from the fields of a template.
 */
#include "platform/view/canvas_group.h"

#include "platform/engine/field_reader.h"

namespace Ovra {

void CanvasGroup::ReadFields(const FieldReader& fields) {
  fields.Read("alpha", _alpha);
  fields.Read("interactable", _interactable);
  fields.Read("raycastTarget", _raycastTarget);
}

}  // namespace Ovra
