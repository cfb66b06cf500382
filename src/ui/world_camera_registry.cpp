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

auto& _currentWorldCamera = MakeImmortal<Ref<Camera>>();

bool announcing = false;  // While a change is being told, and until those it held back are made.
auto& heldBack = MakeImmortal<std::deque<std::function<void()>>>();  // Changes asked for meanwhile, in that order.

// Keeps `change` for later if a change is being told.
bool HoldBack(std::function<void()> change) {
  if (announcing) heldBack.push_back(std::move(change));
  return announcing;
}

// Tells the subscribers of a change, and then makes those that they asked for meanwhile, so that the last camera that
// each one hears of is the current one. Nobody waits for those, so their errors go to the log.
void Announce(const Ref<Camera>& current) {
  if (announcing) return WorldCameraRegistry::WorldCameraChanged().Raise(current);  // The loop below is further out.
  announcing = true;
  const ScopeExit thenTheHeldBack([] {
    // In a loop, not nested, so that a long chain of changes that answer each other leaves the stack flat.
    while (!heldBack.empty()) {
      const std::function<void()> change = std::move(heldBack.front());
      heldBack.pop_front();
      try {
        change();
      } catch (...) {
        EngineLog::WriteException(std::current_exception());
      }
    }
    announcing = false;
  });
  WorldCameraRegistry::WorldCameraChanged().Raise(current);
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
  if (!HoldBack([worldCamera] { RegisterNow(worldCamera); })) RegisterNow(worldCamera);
}

void WorldCameraRegistry::Unregister(Ref<Camera> worldCamera) {
  if (!HoldBack([worldCamera] { UnregisterNow(worldCamera); })) UnregisterNow(worldCamera);
}

}  // namespace Assets::AOTScript
