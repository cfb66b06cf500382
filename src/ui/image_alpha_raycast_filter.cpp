/*
 * Passes a clamped opacity threshold to the image on the same object when enabled and, in the
 * editor, as soon as the fields are read.
 */
#include "ui/image_alpha_raycast_filter.h"

#include <algorithm>

#include "platform/engine/application.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/field_reader.h"

namespace Assets::AOTScript::Util {
namespace {

using namespace Ovra;

const ComponentTypes<ImageAlphaRaycastFilter> componentTypes;

}  // namespace

void ImageAlphaRaycastFilter::ReadFields(const FieldReader& fields) {
  fields.Read("alphaThreshold", alphaThreshold);
  alphaThreshold = std::clamp(alphaThreshold, 0.001F, 1.0F);
  if (Application::Settings().isEditor) ApplyAlphaHitTestThreshold();
}

void ImageAlphaRaycastFilter::ApplyAlphaHitTestThreshold() {
  // Looked up again on each call until one is found; without an image nothing is set.
  if (!_image) _image = Owner()->GetComponent<Image>();
  if (_image) _image->SetMinimumHitAlpha(alphaThreshold);
}

}  // namespace Assets::AOTScript::Util
