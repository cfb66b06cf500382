#pragma once

#include <memory>
#include <string_view>

#include "assets/asset_package_manager.h"

namespace Assets::AOTScript {

// The common load, for hot-update code: an object template from the main asset package. Main thread only.
class AssetPackageTools {
 public:
  AssetPackageTools() = delete;

  static std::shared_ptr<Ovra::AssetHandle> LoadAssetAsync(std::string_view assetPath) {
    return AssetPackageManager::Instance().LoadAssetAsync(assetPath);
  }

  // In spite of its name it does not wait: the handle may still be loading.
  static std::shared_ptr<Ovra::AssetHandle> LoadAssetSync(std::string_view assetPath) {
    return LoadAssetAsync(assetPath);
  }
};

}  // namespace Assets::AOTScript
