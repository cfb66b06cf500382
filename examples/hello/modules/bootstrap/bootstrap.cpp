// The first hot-update code to run. It brings all packages up to date, then hands over to the main module.

#include "assets/asset_package_manager.h"
#include "bootstrap/launch_window.h"
#include "core/app_const.h"
#include "core/global_query.h"
#include "launch/hot_update_package_launcher.h"
#include "net/version_check_service.h"
#include "platform/base/format.h"
#include "platform/base/json.h"
#include "platform/engine/component_registry.h"
#include "story.h"
#include "ui/ui_manager.h"

namespace Hello {
namespace {

using namespace Ovra;
using namespace Ovra::Logging;
using namespace Assets::AOTScript;
using Assets::AOTScript::Asset::HotUpdatePackageLauncher;

// 0 before the first update, and after an update of the app itself.
int InstalledVersion() { return AppConst::CanUseReadyBootstrapVersion() ? AppConst::ReadyBootstrapVersion() : 0; }

// The version that the server offers, or without a good answer the one that is installed.
Task<int> ChooseVersion(std::stop_token stop) {
  try {
    const HttpDataVersion answer = co_await VersionCheckService::RequestAsync(stop);
    ServerAddress server;
    ReadJson(ParseJson(answer.other), server);
    GlobalQuery::Register<WhereIsTheServer, ServerAddress>([server](WhereIsTheServer) { return server; });
    Tell(Format("the version service offers {}", answer.resver));
    co_return answer.resver;
  } catch (const CancelledError&) {
    throw;
  } catch (const Error& error) {  // Also an answer that is none, such as the page of a captive portal.
    Tell(Format("the version check failed: {}", error.what()));
  }
  if (InstalledVersion() == 0) throw Error("The first start needs the server.");
  co_return InstalledVersion();
}

// Needs no network for a version that is installed.
Task<> Update(int version, Ref<LaunchModel> model, std::stop_token stop) {
  const auto show = [model](const PackageUpdateProgress& progress) {
    GameLog::Log(LogTag, progress.ToString());
    model->status.SetValue(progress.ToString());
    model->progress.SetValue((progress.PackageIndex() - 1 + progress.Progress()) / progress.PackageTotal());
  };
  co_await AssetPackageManager::Instance().UpdateAllConfiguredPackages(version, stop, show);
  // Only now: the next start relies on every package being there.
  if (version != InstalledVersion()) AppConst::CommitResourceVersion(version);

  model->status.SetValue(Format("Version {} is ready", version));
  model->progress.SetValue(1);
  Tell(Format("all packages are at version {}", version));
}

// False, once the player has been told why, if the update fails.
Task<bool> TryUpdate(Ref<LaunchModel> model, std::stop_token stop) {
  try {
    co_await Update(co_await ChooseVersion(stop), model, stop);
    co_return true;
  } catch (const CancelledError&) {
    throw;
  } catch (const Error& error) {
    Tell(Format("the update failed: {}", error.what()));
  }
  co_return false;
}

Task<> StartMain(std::stop_token stop) {
  co_await HotUpdatePackageLauncher::LoadAssembliesFromManifestAsync(std::string(Settings::MainDllManifestLocation),
                                                                     std::string(Settings::MainDllPackageName), stop);
  co_await HotUpdatePackageLauncher::InstantiateLauncherAsync(std::string(Settings::MainLauncherLocation),
                                                              std::string(Settings::MainAssetPackageName), stop);
}

Task<> Launch(std::stop_token stop) {
  try {
    const Ref<LaunchWindow> window = co_await UI::UIManager::Instance().OpenWindow<LaunchWindow>();
    ThrowIfCancelled(stop);
    const Ref<LaunchModel> model = window->ViewModel();
    Tell(Format("bootstrap {} running", VersionOf(Settings::BootstrapPackageName)));
    // The player tries again, as the server may be back or the disk have room. The README says what else a game may do.
    while (!co_await TryUpdate(model, stop)) {
      if (UnattendedAnswer()) co_return EndStory();  // Nobody is there to try again.
      co_await model->OfferToTryAgain(stop);
      Tell("trying again");
    }
    co_await StartMain(stop);
  } catch (const CancelledError&) {
    // The client is quitting.
  } catch (const Error& error) {
    Tell(Format("the game cannot start: {}", error.what()));
    EndStory();
  }
}

// The bootstrap package's Launcher.prefab names this component.
class Bootstrap final : public Component {
  void OnCreate() override {
    LogSettings::SetTagCategories(LogTag, LogCategory::All);
    Launch(DestroyToken()).Forget();
  }
};

const ComponentTypes<Bootstrap> componentTypes;

}  // namespace
}  // namespace Hello
