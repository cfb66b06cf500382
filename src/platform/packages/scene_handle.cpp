#include "platform/packages/scene_handle.h"

#include <algorithm>

#include "platform/base/scope_exit.h"

namespace Ovra {
namespace {

std::uint64_t lastTurn = 0;
std::uint64_t turnOfActiveScene = 0;

}  // namespace

void SceneHandle::Activate() {
  if (_turn == 0) _turn = ++lastTurn;
  _activation.TrySetResult();
}

Task<> SceneHandle::Place(Task<LoadedAsset> load, LoadSceneMode mode) {
  const LoadedAsset scene = co_await load;
  {
    _held = true;
    const ScopeExit letGo([this] { _held = false; });
    co_await _activation.GetTask();
  }
  const bool single = mode == LoadSceneMode::Single;
  if (single && _turn < turnOfActiveScene) throw InvalidOperationError("The scene was overtaken by a later one.");
  Scenes::Load(*scene.asset.As<ObjectTemplate>(), mode);
  if (single) turnOfActiveScene = std::max(turnOfActiveScene, _turn);  // Its first steps may have placed a later one.
}

}  // namespace Ovra
