#include "ui/world_camera_registry.h"

#include "platform/base/immortal.h"
#include "ui/held_back_work.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

auto& _currentWorldCamera = MakeImmortal<Ref<Camera>>();

auto& heldBack = MakeImmortal<HeldBackWork>();  // Changes asked for while one is told.

// Tells the subscribers of a change, and then makes those that they asked for meanwhile, so that the last camera that
// each one hears of is the current one.
void Announce(const Ref<Camera>& current) {
  heldBack.Tell([&current] { WorldCameraRegistry::WorldCameraChanged().Raise(current); });
}

void RegisterNow(const Ref<Camera>& worldCamera) {
  if (!worldCamera || worldCamera == _currentWorldCamera) return;
  _currentWorldCamera = worldCamera;
  Announce(worldCamera);
}

void UnregisterNow(const Ref<Camera>& worldCamera) {
  if (!worldCamera || worldCamera != _currentWorldCamera) return;
  _currentWorldCamera = nullptr;
  Announce(nullptr);
}

}  // namespace

Ref<Camera> WorldCameraRegistry::CurrentWorldCamera() { return _currentWorldCamera; }

Event<const Ref<Camera>&>& WorldCameraRegistry::WorldCameraChanged() {
  static auto& event = MakeImmortal<Event<const Ref<Camera>&>>();
  return event;
}

void WorldCameraRegistry::Register(Ref<Camera> worldCamera) {
  if (!heldBack.HoldBack([worldCamera] { RegisterNow(worldCamera); })) RegisterNow(worldCamera);
}

void WorldCameraRegistry::Unregister(Ref<Camera> worldCamera) {
  if (!heldBack.HoldBack([worldCamera] { UnregisterNow(worldCamera); })) UnregisterNow(worldCamera);
}

}  // namespace Assets::AOTScript
