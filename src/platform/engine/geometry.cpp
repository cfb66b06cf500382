/*
 * Does the arithmetic that carries points and poses between nested spaces. `Pose` scales, rotates
 * and moves on the way out and undoes these in reverse on the way in, while `Rotation` does the
 * turning with quaternions.
 */
#include "platform/engine/geometry.h"

#include <cmath>
#include <numbers>

namespace Ovra {
namespace {

Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Vector3 Scaled(Vector3 point, Vector3 scale) { return {point.x * scale.x, point.y * scale.y, point.z * scale.z}; }

Vector3 Unscaled(Vector3 point, Vector3 scale) {
  const auto divide = [](double value, double by) { return by == 0 ? 0 : value / by; };
  return {divide(point.x, scale.x), divide(point.y, scale.y), divide(point.z, scale.z)};
}

}  // namespace

double Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double Length(Vector3 vector) { return std::sqrt(Dot(vector, vector)); }

Vector3 Normalized(Vector3 vector) {
  const double length = Length(vector);
  return length == 0 ? vector : vector * (1 / length);
}

Rotation Rotation::FromDegrees(Vector3 angles) {
  const auto about = [](Vector3 axis, double degrees) {
    // Half the angle in radians, hence 360 and not 180: 90 degrees give pi / 4.
    const double half = degrees * std::numbers::pi / 360;
    return Rotation(axis * std::sin(half), std::cos(half));
  };
  return about({0, 1, 0}, angles.y) * about({1, 0, 0}, angles.x) * about({0, 0, 1}, angles.z);
}

Vector3 Rotation::operator*(Vector3 point) const {
  // Equals quaternion times point times inverse, but only at unit length. For 90 degrees about z,
  // (1, 0, 0) gives a `twice` of about (0, 1.41, 0) and the result (0, 1, 0).
  const Vector3 twice = Cross(_axis, point) * 2;
  return point + twice * _scalar + Cross(_axis, twice);
}

Rotation Rotation::operator*(const Rotation& inner) const {
  return {inner._axis * _scalar + _axis * inner._scalar + Cross(_axis, inner._axis),
          _scalar * inner._scalar - Dot(_axis, inner._axis)};
}

Vector3 Pose::ToOuter(Vector3 point) const { return position + rotation * Scaled(point, scale); }

// With position x 10, scale 2 and no rotation, an inner x of 3 lies at 16 outside, and (16 - 10) /
// 2 is 3 again.
Vector3 Pose::ToInner(Vector3 point) const { return Unscaled(rotation.Inverse() * (point - position), scale); }

Pose Pose::ToOuter(const Pose& pose) const {
  return {ToOuter(pose.position), rotation * pose.rotation, Scaled(pose.scale, scale)};
}

Pose Pose::ToInner(const Pose& pose) const {
  return {ToInner(pose.position), rotation.Inverse() * pose.rotation, Unscaled(pose.scale, scale)};
}

Color Mix(Color from, Color to, float part) {
  return {std::lerp(from.r, to.r, part), std::lerp(from.g, to.g, part), std::lerp(from.b, to.b, part),
          std::lerp(from.a, to.a, part)};
}

}  // namespace Ovra
