#pragma once

#include <string_view>

#include "platform/view/rectangle_transform.h"

namespace Ovra {

// The keys that edit a text without being part of it.
enum class EditKey { Backspace, Enter };

// What reacts when the pointer hits a graphic on or below its object. A press selects it, and it then gets the keys.
//
// Fields: "interactable".
class Control : public Component {
 public:
  using RequiredComponent = RectangleTransform;

  void SetInteractable(bool interactable) { _interactable = interactable; }

  // Whether it is running and interactable, and no canvas group locks it.
  bool TakesInput() const;

 protected:
  void ReadFields(const FieldReader& fields) override;
  void OnDisable() override;

 private:
  friend class EventSystem;

  virtual void OnSelectionChanged(bool /*selected*/) {}
  virtual void OnClick() {}
  virtual void OnText(std::string_view /*text*/) {}
  virtual void OnKey(EditKey /*key*/) {}

  bool _interactable = true;
};

}  // namespace Ovra
