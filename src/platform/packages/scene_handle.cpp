/*
 * Holds a loaded scene back until it is activated and its turn has come, then puts it in place.
 * Place waits on _activation, which Activate completes and Abandon cancels.
 */
#include "platform/packages/scene_handle.h"

#include "platform/base/immortal.h"
#include "platform/base/scope_exit.h"

namespace Ovra {
namespace {

RequestOrder& SceneOrder() {
  static auto& order = MakeImmortal<RequestOrder>();
  return order;
}

}  // namespace

void SceneHandle::Activate() {
  // A second call keeps the first turn. It is taken before the result is set, since that can
  // resume Place at once, which uses it.
  if (!_turn && !IsDone()) _turn = SceneOrder().Take(/*replaces=*/_mode == LoadSceneMode::Single);
  _activation.TrySetResult();
}

void SceneHandle::Abandon() {
  if (_turn || IsDone()) return;
  End(std::make_exception_ptr(InvalidOperationError("The scene was dropped before it was activated.")));
  _stop.request_stop();
  _activation.TrySetCancelled();
}

Task<> SceneHandle::Place(Task<LoadedAsset> load) {
  const LoadedAsset scene = co_await load;
  {
    _held = true;
    const ScopeExit letGo([this] { _held = false; });
    co_await _activation.GetTask();
  }
  if (!co_await _turn->Come()) throw InvalidOperationError("The scene was overtaken by a later one.");
  Scenes::Load(*scene.asset.As<ObjectTemplate>(), _mode);
  _turn->TakeEffect();
}

}  // namespace Ovra
