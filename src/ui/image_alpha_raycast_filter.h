#pragma once

#include "platform/view/image.h"

namespace Assets::AOTScript::Util {

// Sits beside an image, and lets the pointer through where that is not opaque enough. It acts whenever it is enabled.
//
// Fields: "alphaThreshold", which is brought into the range from 0.001 to 1.
class ImageAlphaRaycastFilter final : public Ovra::Component {
 private:
  void ReadFields(const Ovra::FieldReader& fields) override;
  void OnEnable() override { ApplyAlphaHitTestThreshold(); }

  void ApplyAlphaHitTestThreshold();

  float alphaThreshold = 0.1F;
  Ovra::Ref<Ovra::Image> _image;
};

}  // namespace Assets::AOTScript::Util
