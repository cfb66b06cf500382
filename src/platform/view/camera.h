#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/view/destruction_watch.h"
#include "platform/view/render_texture.h"

namespace Ovra {

struct Ray {
  Vector3 origin;
  Vector3 direction;  // Of length 1.
};

// Looks along the z axis of its object, and draws what it sees to the screen or into a texture: first its background,
// then the world, then the canvases that it renders, then the cameras of its stack.
//
// Fields: "orthographic", "orthographicSize", "fieldOfView" (vertical, in degrees), "nearPlane", "farPlane",
// "cullingMask", "background", "order".
class Camera final : public Component {
 public:
  static constexpr bool OnePerObject = true;

  bool Orthographic() const { return _orthographic; }
  void SetOrthographic(bool orthographic) { _orthographic = orthographic; }

  // Half the height of an orthographic view, in world units.
  float OrthographicSize() const { return _orthographicSize; }
  void SetOrthographicSize(float size) { _orthographicSize = size; }

  // It sees what lies between these two distances.
  double NearPlane() const { return _nearPlane; }
  double FarPlane() const { return _farPlane; }

  // One bit for each layer that it draws. At first all.
  std::uint32_t CullingMask() const { return _cullingMask; }
  void SetCullingMask(std::uint32_t mask) { _cullingMask = mask; }
  bool Sees(const SceneObject& object) const { return _cullingMask >> object.Layer() & 1; }

  // At first transparent. Not drawn for a camera in a stack.
  Color Background() const { return _background; }

  // A higher order draws later.
  int Order() const { return _order; }

  // Nothing stands for the screen.
  const Ref<RenderTexture>& TargetTexture() const { return _targetTexture; }
  void SetTargetTexture(Ref<RenderTexture> texture) { _targetTexture = std::move(texture); }

  // Of the target.
  int PixelWidth() const;
  int PixelHeight() const;

  // The cameras that draw over this one's picture, in order. While this one runs, they do not draw by themselves.
  std::vector<Ref<Camera>>& Stack() { return _stack; }

  // The camera's place in the world. No scale applies to a view.
  Pose ViewPose() const;

  // From (0, 0) at the lower left of the view to (1, 1), with the distance in front of the camera as z.
  Vector3 ViewportPointOf(Vector3 worldPoint) const { return Project(ViewPose().ToInner(worldPoint)); }

  // The same for a point that is already relative to `ViewPose`.
  Vector3 Project(Vector3 viewPoint) const;

  // From the near plane into the world, through a point in pixels from the lower left of the target.
  Ray RayThrough(Vector2 screenPoint) const;

 private:
  void ReadFields(const FieldReader& fields) override;
  void LetGo();

  // From the middle of the view to its upper right corner.
  Vector3 HalfViewAt(double distance) const;

  bool _orthographic = false;
  float _orthographicSize = 5;
  double _fieldOfView = 60;
  double _nearPlane = 0.1;
  double _farPlane = 1000;
  std::uint32_t _cullingMask = ~0U;
  Color _background;
  int _order = 0;
  Ref<RenderTexture> _targetTexture;
  std::vector<Ref<Camera>> _stack;
  DestructionWatch _destructionWatch{DestroyToken(), [this] { LetGo(); }};
};

}  // namespace Ovra
