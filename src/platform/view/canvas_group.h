#pragma once

#include "platform/engine/component.h"

namespace Ovra {

// Fades or locks all that is on and below its object. Nested groups combine.
//
// Fields: "alpha", "interactable", "raycastTarget".
class CanvasGroup final : public Component {
 public:
  static constexpr bool OnePerObject = true;

  float Alpha() const { return _alpha; }
  void SetAlpha(float alpha) { _alpha = alpha; }

  // When false, controls still stop the pointer but do not react.
  bool Interactable() const { return _interactable; }
  void SetInteractable(bool interactable) { _interactable = interactable; }

  // When false, the pointer goes through.
  bool RaycastTarget() const { return _raycastTarget; }

 private:
  void ReadFields(const FieldReader& fields) override;

  float _alpha = 1;
  bool _interactable = true;
  bool _raycastTarget = true;
};

}  // namespace Ovra
