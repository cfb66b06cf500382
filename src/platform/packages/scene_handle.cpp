#include "platform/packages/scene_handle.h"

#include "platform/base/scope_exit.h"

namespace Ovra {

Task<> SceneHandle::Place(Task<LoadedAsset> load, LoadSceneMode mode) {
  const LoadedAsset scene = co_await load;
  {
    _held = true;
    const ScopeExit letGo([this] { _held = false; });
    co_await _activation.GetTask();
  }
  Scenes::Load(*scene.asset.As<ObjectTemplate>(), mode);
}

}  // namespace Ovra
