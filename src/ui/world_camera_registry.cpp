#include "ui/world_camera_registry.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

[[clang::no_destroy]] Ref<Camera> _currentWorldCamera;

}  // namespace

Ref<Camera> WorldCameraRegistry::CurrentWorldCamera() { return _currentWorldCamera; }

Event<const Ref<Camera>&>& WorldCameraRegistry::WorldCameraChanged() {
  static auto& event = *new Event<const Ref<Camera>&>;
  return event;
}

void WorldCameraRegistry::Register(Ref<Camera> worldCamera) {
  if (!worldCamera || worldCamera == _currentWorldCamera) return;
  _currentWorldCamera = worldCamera;
  WorldCameraChanged().Raise(worldCamera);
}

void WorldCameraRegistry::Unregister(Ref<Camera> worldCamera) {
  if (!worldCamera || worldCamera != _currentWorldCamera) return;
  _currentWorldCamera = nullptr;
  WorldCameraChanged().Raise(nullptr);
}

}  // namespace Assets::AOTScript
