#pragma once

#include "ui/ui_res_loader.h"

namespace Assets::AOTScript::UI {

// Loads windows through `AssetPackageManager`.
class AssetPackageUILoader : public IUIResLoader {
 public:
  Ovra::Task<UIAssetResult> LoadWindowAsync(std::string path, std::string packageName) override;
};

}  // namespace Assets::AOTScript::UI
