#pragma once

#include "platform/view/camera.h"

// Sits on a camera that draws the world. When enabled, it has the interface drawn over that camera's picture and makes
// the camera the current one of `WorldCameraRegistry`, until it is disabled.
class WorldCameraConnector final : public Ovra::Component {
 private:
  void OnCreate() override;
  void OnEnable() override { RegisterWorldCamera(); }
  void OnDisable() override;

  void RegisterWorldCamera();

  Ovra::Ref<Ovra::Camera> _worldCamera;
};
