#include "ui/world_camera_registry.h"

#include <deque>
#include <exception>
#include <functional>
#include <utility>

#include "platform/base/immortal.h"
#include "platform/base/scope_exit.h"
#include "platform/engine/engine_log.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

[[clang::no_destroy]] Ref<Camera> _currentWorldCamera;

bool announcing = false;
[[clang::no_destroy]] std::deque<std::function<void()>> heldBack;  // Changes asked for while one was being told.

// Keeps `change` for later if a change is being told.
bool HoldBack(std::function<void()> change) {
  if (announcing) heldBack.push_back(std::move(change));
  return announcing;
}

// Tells the subscribers of a change, and then makes those that they asked for meanwhile, so that the last camera that
// each one hears of is the current one. Nobody waits for those, so their errors go to the log.
void Announce(const Ref<Camera>& current) {
  announcing = true;
  const ScopeExit thenTheHeldBack([] {
    announcing = false;
    while (!heldBack.empty()) {
      const std::function<void()> change = std::move(heldBack.front());
      heldBack.pop_front();
      try {
        change();
      } catch (...) {
        EngineLog::WriteException(std::current_exception());
      }
    }
  });
  WorldCameraRegistry::WorldCameraChanged().Raise(current);
}

}  // namespace

Ref<Camera> WorldCameraRegistry::CurrentWorldCamera() { return _currentWorldCamera; }

Event<const Ref<Camera>&>& WorldCameraRegistry::WorldCameraChanged() {
  static auto& event = MakeImmortal<Event<const Ref<Camera>&>>();
  return event;
}

void WorldCameraRegistry::Register(Ref<Camera> worldCamera) {
  if (HoldBack([worldCamera] { Register(worldCamera); })) return;
  if (!worldCamera || worldCamera == _currentWorldCamera) return;
  _currentWorldCamera = worldCamera;
  Announce(worldCamera);
}

void WorldCameraRegistry::Unregister(Ref<Camera> worldCamera) {
  if (HoldBack([worldCamera] { Unregister(worldCamera); })) return;
  if (!worldCamera || worldCamera != _currentWorldCamera) return;
  _currentWorldCamera = nullptr;
  Announce(nullptr);
}

}  // namespace Assets::AOTScript
