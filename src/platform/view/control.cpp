/*
 * Decides whether a control may react to input, and has the event system drop it once it is
 * disabled.
 */
#include "platform/view/control.h"

#include "platform/engine/field_reader.h"
#include "platform/view/canvas_group.h"
#include "platform/view/event_system.h"

namespace Ovra {

bool Control::TakesInput() const {
  if (!IsRunning() || !_interactable) return false;
  // Begins at the control's own object, so a group beside it locks it as well.
  for (Ref<Transform> at = Owner()->GetTransform(); at; at = at->Parent()) {
    const Ref<CanvasGroup> group = at->Owner()->GetComponent<CanvasGroup>();
    if (group && group->IsRunning() && !group->Interactable()) return false;
  }
  return true;
}

void Control::ReadFields(const FieldReader& fields) { fields.Read("interactable", _interactable); }

void Control::OnDisable() { EventSystem::Forget(*this); }

}  // namespace Ovra
