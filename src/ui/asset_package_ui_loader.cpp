#include "ui/asset_package_ui_loader.h"

#include "assets/asset_package_manager.h"
#include "core/game_log.h"
#include "platform/base/format.h"
#include "platform/engine/object_template.h"
#include "ui/ui_log_tag.h"

namespace Assets::AOTScript::UI {

using namespace Ovra;
using Logging::GameLog;

Task<UIAssetResult> AssetPackageUILoader::LoadWindowAsync(std::string path, std::string packageName) {
  const auto handle = AssetPackageManager::Instance().LoadAssetAsync<ObjectTemplate>(path, packageName);
  if (!handle) {
    GameLog::LogError(UILogTag, Format("[UI] Load Failed: {}, package={}", path, packageName));
    co_return {};
  }
  co_await handle->Completion();
  if (handle->Succeeded()) co_return {handle->Instantiate(), handle};
  // The cause too: a missing file and a template with a typo are told apart only by it.
  GameLog::LogError(UILogTag, Format("[UI] Load Failed: {}, error={}", path, handle->ErrorText()));
  co_return {nullptr, handle};
}

}  // namespace Assets::AOTScript::UI
