// The first hot-update code to run. It brings all packages up to date, so that the next start runs the newest code.

#include "assets/asset_package_manager.h"
#include "core/app_const.h"
#include "core/game_log.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text.h"
#include "platform/engine/application.h"
#include "platform/engine/component_registry.h"

namespace Hello {
namespace {

using namespace Ovra;
using namespace Ovra::Logging;
using namespace Assets::AOTScript;

constexpr std::string_view Tag = "Hello";
constexpr int NewestVersion = 101;

void ShowProgress(const PackageUpdateProgress& progress) { GameLog::Log(Tag, progress.ToString()); }

Task<> Update(std::stop_token stop) {
  co_await AssetPackageManager::Instance().UpdateAllConfiguredPackages(NewestVersion, stop, ShowProgress);
  AppConst::CommitResourceVersion(NewestVersion);
  GameLog::Log(Tag, Format("all packages are at version {}", NewestVersion));
}

Task<> Greet() {
  const auto handle = AssetPackageManager::Instance().LoadAssetAsync<TextAsset>("Assets/000Resource/Main/Greeting.txt");
  co_await handle->Completion();
  if (!handle->Succeeded()) throw Error(handle->ErrorText());
  GameLog::Log(Tag, Trim(handle->AssetObject<TextAsset>()->Text()));
}

Task<> Play(std::stop_token stop) {
  const ScopeExit quit(Application::RequestQuit);
  co_await Update(stop);
  co_await Greet();
}

// Launcher.prefab names this component.
class Bootstrap final : public Component {
  void OnCreate() override {
    LogSettings::SetTagCategories(Tag, LogCategory::All);
    GameLog::Log(Tag, Format("bootstrap {} running", HELLO_VERSION));
    Play(DestroyToken()).Forget();  // A failure goes to the log.
  }
};

const ComponentTypes<Bootstrap> componentTypes;

}  // namespace
}  // namespace Hello
