#pragma once

#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/packages/asset_handle.h"
#include "platform/view/destruction_watch.h"

namespace Assets::AOTScript {

namespace Asset {
class HotUpdatePackageLauncher;
}  // namespace Asset

// Keeps the assets that its object was made from loaded, until the object is destroyed, also one that never ran a step.
class AssetHandleRetainer final : public Ovra::Component {
 private:
  friend class Asset::HotUpdatePackageLauncher;

  // Ignores a handle that is null or released.
  void AddHandle(std::shared_ptr<Ovra::AssetHandle> handle);

  void ReleaseHandles();

  std::vector<std::shared_ptr<Ovra::AssetHandle>> _handles;
  Ovra::DestructionWatch _destructionWatch{DestroyToken(), [this] { ReleaseHandles(); }};
};

}  // namespace Assets::AOTScript
