// The game itself, which the client did not ship with.

#include "assets/asset_package_manager.h"
#include "core/app_const.h"
#include "core/global_query.h"
#include "main/ask_name.h"
#include "main/server_calls.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/engine/component_registry.h"
#include "story.h"
#include "ui/ui_manager.h"

namespace Hello {
namespace {

using namespace Ovra;
using namespace Assets::AOTScript;

Task<> ReadNews() {
  const auto handle = AssetPackageManager::Instance().LoadAssetAsync<TextAsset>(
      "Assets/000Resource/BootstrapAsset/News.txt", "BootstrapAssetPackage");
  co_await handle->Completion();
  if (!handle->Succeeded()) throw Error(handle->ErrorText());
  Tell(Format("news: {}", Trim(handle->AssetObject<TextAsset>()->Text())));
}

Task<> TalkToServer(std::stop_token stop) {
  ServerAddress server;
  if (!GlobalQuery::TryCall(WhereIsTheServer{}, server)) co_return Tell("playing offline");
  Tell(Format("TCP: ping → {}", co_await AskOverTcp(server, "ping", stop)));
  Tell(Format("UDP: 你好 → {}", co_await AskOverUdp(server, "你好", stop)));
}

Task<> GreetPlayer() {
  if (!AppConst::UserID().empty()) co_return Tell(Format("welcome back, {}", AppConst::UserID()));

  const UI::PopupResult<std::string> name = co_await UI::UIManager::Instance().OpenPopupAsync<AskName>();
  if (name.Reason() == UI::PopupCloseReason::Destroyed) co_return;  // The client is quitting.
  if (name.Confirmed()) AppConst::SetUserID(name.Value());
  Tell(Format("welcome, {}", name.Confirmed() ? name.Value() : "stranger"));
}

Task<> Play(std::stop_token stop) {
  try {
    Tell(Format("main {} running", VersionOf(Asset::PackageLaunchSettings::MainDllPackageName)));
    co_await ReadNews();
    co_await TalkToServer(stop);
    co_await GreetPlayer();
  } catch (const CancelledError&) {
    // The client is quitting.
  } catch (const Error& error) {
    Tell(Format("the game cannot go on: {}", error.what()));
  }
  EndStory();
}

// The main package's Launcher.prefab names this component.
class Game final : public Component {
  void OnCreate() override { Play(DestroyToken()).Forget(); }
};

const ComponentTypes<Game> componentTypes;

}  // namespace
}  // namespace Hello
