#pragma once

#include "platform/async/event.h"
#include "platform/view/camera.h"

namespace Assets::AOTScript {

// The one camera that draws the world at present. It keeps no history. Main thread only, but for subscribing.
class WorldCameraRegistry {
 public:
  WorldCameraRegistry() = delete;

  static Ovra::Ref<Ovra::Camera> CurrentWorldCamera();

  // Raised once for each change, with the new camera or nothing. A change that a subscriber makes is made once every
  // subscriber has heard of this one, after those asked for before it, and its error goes to the engine log.
  static Ovra::Event<const Ovra::Ref<Ovra::Camera>&>& WorldCameraChanged();

  // Makes the camera the current one. Both ignore a camera that is missing or destroyed.
  static void Register(Ovra::Ref<Ovra::Camera> worldCamera);

  // Leaves no current camera, if this is the current one.
  static void Unregister(Ovra::Ref<Ovra::Camera> worldCamera);
};

}  // namespace Assets::AOTScript
