#pragma once

#include "platform/engine/component.h"
#include "platform/engine/geometry.h"

namespace Ovra {

// While it is enabled, repeats the text on its object behind that text, in another colour.
//
// Fields: "color", "distance" in pixels.
class TextEffect : public Component {
 public:
  static constexpr bool OnePerObject = true;

  Color GetColor() const { return _color; }
  float Distance() const { return _distance; }

 private:
  void ReadFields(const FieldReader& fields) override;

  Color _color{0, 0, 0, 0.5F};
  float _distance = 1;
};

// Once, to the lower right.
class TextShadow final : public TextEffect {};

// All around.
class TextOutline final : public TextEffect {};

}  // namespace Ovra
