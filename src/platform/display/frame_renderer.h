#pragma once

#include "platform/display/painter.h"
#include "platform/display/text_renderer.h"
#include "platform/view/camera.h"

namespace Ovra {

// Paints the scene as it is now: first what cameras draw into textures, then the frame, at the size of the screen.
class FrameRenderer {
 public:
  explicit FrameRenderer(Painter& painter) : _painter(painter) {}

  void Draw();

 private:
  void DrawStack(const Ref<Camera>& base);
  void DrawWorld(const Camera& camera);
  void DrawCanvases(const Ref<Camera>& camera);

  // From (0, 0) at the lower left of the painter's target to (1, 1).
  Vector3 ToDots(double x, double y) const;

  Painter& _painter;
  TextRenderer _text;
};

}  // namespace Ovra
