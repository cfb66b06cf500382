#pragma once

#include <memory>
#include <string>

#include "platform/async/task.h"
#include "platform/engine/scene_object.h"
#include "platform/packages/asset_handle.h"

namespace Assets::AOTScript::UI {

// The caller owns both.
struct UIAssetResult {
  Ovra::Ref<Ovra::SceneObject> WindowObject;  // Nothing if the load or the instantiation failed.
  std::shared_ptr<Ovra::AssetHandle> Handle;  // Also after a failure, unless none could be made.
};

// Loads and instantiates the asset of a window, and logs why if it cannot. Main thread only.
class IUIResLoader {
 public:
  virtual ~IUIResLoader() = default;

  virtual Ovra::Task<UIAssetResult> LoadWindowAsync(std::string path, std::string packageName) = 0;
};

}  // namespace Assets::AOTScript::UI
