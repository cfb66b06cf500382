#pragma once

#include <vector>

#include "platform/view/camera.h"
#include "platform/view/graphic.h"

// What is shown, from the bottom up. The display and the pointer both go by this, so a player hits what they see.
// Main thread only.
namespace Ovra {

// The running cameras that are in no running camera's stack, by their order.
std::vector<Ref<Camera>> BaseCameras();

// `base`, then the running cameras of its stack.
std::vector<Ref<Camera>> WithStack(const Ref<Camera>& base);

// The base cameras without a target texture, each with its stack, and last nothing: the turn of the canvases that have
// no render camera.
std::vector<Ref<Camera>> ScreenCameras();

// A graphic, with what its canvases and groups make of it.
struct ShownGraphic {
  Ref<Graphic> graphic;
  RectangleTransform::Placement place;
  float alpha;
  bool raycastTarget;
};

// The graphics of the root canvases whose render camera is `camera`, which may be nothing.
std::vector<ShownGraphic> GraphicsOf(const Ref<Camera>& camera);

}  // namespace Ovra
