/*
 * Converts between world, view and pixel coordinates. Project and RayThrough both build on
 * HalfViewAt, so perspective and orthographic views share their code and differ only in how that
 * size depends on the distance.
 */
#include "platform/view/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/application.h"
#include "platform/engine/field_reader.h"
#include "platform/view/html_color.h"

namespace Ovra {

// At least 1, because the size of the target is used as a divisor.
int Camera::PixelWidth() const { return _targetTexture ? _targetTexture->Width() : std::max(1, Screen::Width()); }

int Camera::PixelHeight() const { return _targetTexture ? _targetTexture->Height() : std::max(1, Screen::Height()); }

Pose Camera::ViewPose() const {
  const Pose pose = Owner()->GetTransform()->WorldPose();
  return {.position = pose.position, .rotation = pose.rotation};
}

Vector3 Camera::Project(Vector3 viewPoint) const {
  const Vector3 half = HalfViewAt(viewPoint.z);
  if (half.y == 0) return {0.5, 0.5, viewPoint.z};  // Level with the eye, the view has no size.
  return {0.5 + viewPoint.x / half.x / 2, 0.5 + viewPoint.y / half.y / 2, viewPoint.z};
}

// In 800 pixels, x = 400 gives 0 and x = 800 gives the right edge. The direction runs between the
// points at distances 0 and 1: from the eye in perspective, straight ahead in an orthographic
// view.
Ray Camera::RayThrough(Vector2 screenPoint) const {
  const auto pointAt = [&](double distance) {
    const Vector3 half = HalfViewAt(distance);
    return Vector3{(2.0 * screenPoint.x / PixelWidth() - 1) * half.x,
                   (2.0 * screenPoint.y / PixelHeight() - 1) * half.y, distance};
  };
  const Pose view = ViewPose();
  return {view.ToOuter(pointAt(_nearPlane)), view.rotation * Normalized(pointAt(1) - pointAt(0))};
}

void Camera::ReadFields(const FieldReader& fields) {
  fields.Read("orthographic", _orthographic);
  fields.Read("orthographicSize", _orthographicSize);
  fields.Read("fieldOfView", _fieldOfView);
  fields.Read("nearPlane", _nearPlane);
  fields.Read("farPlane", _farPlane);
  fields.Read("cullingMask", _cullingMask);
  ReadColor(fields, "background", _background);
  fields.Read("order", _order);
}

void Camera::LetGo() {
  _stack.clear();
  _targetTexture = nullptr;
}

Vector3 Camera::HalfViewAt(double distance) const {
  // Dividing by 360 halves the angle and turns it into radians: 60 degrees give the tangent of 30.
  const double height = _orthographic ? _orthographicSize : distance * std::tan(_fieldOfView * std::numbers::pi / 360);
  return {height * PixelWidth() / PixelHeight(), height, 0};
}

}  // namespace Ovra
