#pragma once

#include <utility>

#include "platform/view/html_color.h"
#include "platform/view/material.h"
#include "platform/view/rectangle_transform.h"
#include "platform/view/texture.h"

namespace Ovra {

// What fills a rectangle of a canvas. An object shows its first graphic only.
//
// Fields: "color", "raycastTarget", "material".
class Graphic : public Component {
 public:
  using RequiredComponent = RectangleTransform;

  // Multiplies the texture, if there is one.
  Color GetColor() const { return _color; }
  void SetColor(Color color) { _color = color; }

  // Nothing stands for the default material.
  const Ref<Material>& GetMaterial() const { return _material; }
  void SetMaterial(Ref<Material> material) { _material = std::move(material); }

  // When false, the pointer goes through.
  bool RaycastTarget() const { return _raycastTarget; }
  void SetRaycastTarget(bool isTarget) { _raycastTarget = isTarget; }

  // What is stretched over the rectangle, or nothing.
  virtual Ref<Texture> GetTexture() const { return nullptr; }

  // Whether the pointer stops at a point of the rectangle, from (0, 0) at its lower left up to (1, 1).
  virtual bool IsSolidAt(Vector2 /*point*/) const { return true; }

 protected:
  void ReadFields(const FieldReader& fields) override;

 private:
  Color _color = White;
  Ref<Material> _material;
  bool _raycastTarget = true;
};

}  // namespace Ovra
