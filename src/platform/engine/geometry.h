#pragma once

namespace Ovra {

// A point or a size on the screen or in the interface. Y points up.
struct Vector2 {
  float x = 0;
  float y = 0;

  bool operator==(const Vector2&) const = default;
  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
};

// A point or a direction in the world: x to the right, y up, z away from an unrotated camera. In double precision, so
// that content far from the origin stays sharp.
struct Vector3 {
  double x = 0;
  double y = 0;
  double z = 0;

  bool operator==(const Vector3&) const = default;
  friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vector3 operator*(Vector3 a, double factor) { return {a.x * factor, a.y * factor, a.z * factor}; }
};

double Dot(Vector3 a, Vector3 b);
double Length(Vector3 vector);

// The same direction at length 1. The zero vector stays as it is.
Vector3 Normalized(Vector3 vector);

// A unit quaternion. The default is no rotation.
class Rotation {
 public:
  Rotation() = default;

  // Turns about z, then x, then y.
  static Rotation FromDegrees(Vector3 angles);

  Rotation Inverse() const { return {_axis * -1, _scalar}; }
  Vector3 operator*(Vector3 point) const;

  // First `inner`, then this.
  Rotation operator*(const Rotation& inner) const;

  bool operator==(const Rotation&) const = default;

 private:
  Rotation(Vector3 axis, double scalar) : _axis(axis), _scalar(scalar) {}

  Vector3 _axis;
  double _scalar = 1;
};

// Where one space lies in another: scaled, then rotated, then moved. Poses never shear.
struct Pose {
  Vector3 position;
  Rotation rotation;
  Vector3 scale{1, 1, 1};

  // From this space to the outer one, and back. Along an axis of scale 0, the way back gives 0.
  Vector3 ToOuter(Vector3 point) const;
  Vector3 ToInner(Vector3 point) const;
  Pose ToOuter(const Pose& pose) const;
  Pose ToInner(const Pose& pose) const;
};

// Components from 0 to 1, not premultiplied.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;

  bool operator==(const Color&) const = default;
};

// `from` at 0, `to` at 1.
Color Mix(Color from, Color to, float part);

}  // namespace Ovra
