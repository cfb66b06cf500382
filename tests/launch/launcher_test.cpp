/*
 * Runs the whole chain of the Launcher component on a shipped bootstrap package, in each play mode
 * and with interruptions such as a quit, a destroyed launcher, a replaced scene or a broken file.
 * The mode must be configured and the package shipped before the launcher is created, because
 * adding the component already starts the chain. The tests then step the engine until a module, an
 * object or a log line shows how far it came. The last two tests call the collection bridge and
 * the instance guard directly.
 */
#include "launch/launcher.h"

#include "core/app_const.h"
#include "core/debug_log_core.h"
#include "core/log_settings.h"
#include "launch/aot_collection_bridge.h"
#include "launch/client_instance_guard.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/resources.h"
#include "platform/engine/scenes.h"
#include "platform/modules/code_modules.h"
#include "platform/packages/package_library.h"
#include "sample_content.h"
#include "support/client_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;
using Logging::LogCategory;
using Logging::LogSettings;

class Launch : public Testing::ClientTest {
 protected:
  static Ovra::Ref<SceneObject> CreateLauncher() {
    return SceneObject::Create("Launcher")->AddComponent<Launcher>()->Owner();
  }

  Ovra::Ref<SceneObject> LaunchIn(PlayMode mode, const Testing::ContentFiles& files = Testing::BootstrapContent(1)) {
    Configure(mode);
    Ship(mode, "BootstrapPackage", files);
    return CreateLauncher();
  }
};

class LaunchInMode : public Launch, public WithParamInterface<int> {};

TEST_P(LaunchInMode, EndsInTheHotUpdateCode) {
  LaunchIn(static_cast<PlayMode>(GetParam()));
  // Game is the name that the launcher prefab of the bootstrap content gives its object.
  StepUntil([] { return bool(SceneObject::Find("Game")); });
  EXPECT_FALSE(SceneObject::Find("Game")->GetTransform()->Parent());
  // The front module is the one that was there before the package's code, and the metadata step
  // has added to it.
  EXPECT_THAT(CodeModules::Loaded().front()->metadata, Not(IsEmpty()));
  EXPECT_EQ(AppConst::AppVersion, "7");

  std::vector<std::string> lines = log.Lines();
  // Removes what only web play mode logs, so that one expectation serves all four modes.
  std::erase_if(lines, [](const std::string& line) { return line.find("In web play mode") != std::string::npos; });
  EXPECT_THAT(lines, ElementsAre("L counter 1 counts 1", "L user of counter 1 counts 2"));
}

// Range leaves out its end, so the values are 1 to 4.
INSTANTIATE_TEST_SUITE_P(EditorOfflineHostWeb, LaunchInMode, Range(1, 5));

class QuitDuringLaunch : public Launch, public WithParamInterface<int> {};

TEST_P(QuitDuringLaunch, IsSilent) {
  LaunchIn(PlayMode::Host);
  // The parameter is the frame at which to quit, so each value interrupts the chain at another
  // point.
  StepUntil([] { return Time::FrameCount() >= GetParam(); });
  Engine::Quit();
  EXPECT_THAT(log.Lines(), Each(StartsWith("L ")));
}

INSTANTIATE_TEST_SUITE_P(AfterFrames, QuitDuringLaunch, Values(0, 2, 4, 8, 16, 32));

TEST_F(Launch, DestroyingTheLauncherEndsTheChainSilently) {
  const auto object = LaunchIn(PlayMode::Offline);
  const std::weak_ptr<Object> launcher = object->GetComponent<Launcher>()->weak_from_this();
  // Two modules are the one present from the start and Counter. CounterUser is not loaded yet,
  // which is why only Counter's line is in the log below.
  StepUntil([] { return CodeModules::Loaded().size() == 2; });
  object->DestroyNow();
  StepUntil([&] { return launcher.expired(); });  // The flow is its last owner.
  EXPECT_FALSE(SceneObject::Find("Game"));
  EXPECT_THAT(log.Lines(), ElementsAre("L counter 1 counts 1"));
}

// A game whose first step replaces the first scene, launcher and all.
struct MovesOn final : Component {
  void OnCreate() override { Scenes::Load(*Resources::Load<ObjectTemplate>("World")); }
};

const ComponentTypes<MovesOn> componentTypes;

TEST_F(Launch, AGameThatReplacesTheFirstSceneAtOnceHasStarted) {
  PutResource("World.json", R"({"name": "World"})");
  Testing::ContentFiles files = Testing::BootstrapContent(1);
  // Takes the place of the prefab that would create Game. Its component loads World while the
  // chain is still creating the object.
  files["Assets/000Resource/Bootstrap/Prefab/Launcher.prefab"] = R"({"components": [{"type": "MovesOn"}]})";
  const auto launcher = LaunchIn(PlayMode::Offline, files);
  StepUntil([] { return Scenes::ActiveName() == "World"; });
  Step();
  // The launcher went with the first scene, and that must not be logged as a failure.
  EXPECT_FALSE(launcher);
  EXPECT_THAT(log.Lines(), Each(StartsWith("L ")));
}

TEST_F(Launch, AFailureIsLoggedOnceAndNoLaterStepRuns) {
  Testing::ContentFiles files = Testing::BootstrapContent(1);
  // An empty metadata record fails the chain before it comes to the code modules.
  files["Ovra.dll.bytes"] = "";
  LaunchIn(PlayMode::Host, files);
  StepUntil([&] { return !log.Lines().empty(); });
  Engine::Quit();
  // The exact list shows both promises: the quit adds no second error, and without a line from
  // Counter no module was loaded.
  EXPECT_THAT(log.Lines(), ElementsAre(StartsWith("E [Launcher] [Launcher] Bootstrap launcher chain failed: "
                                                  "InvalidOperationError: metadata asset is empty.")));
}

TEST_F(Launch, WithoutAConfigurationOnlyTheLogCollectorStarts) {
  CreateLauncher();
  EXPECT_THAT(log.Lines(),
              ElementsAre(AllOf(StartsWith("X InvalidOperationError"), HasSubstr("CustomAssetPackageConfig"))));
  EXPECT_FALSE(PackageLibrary::IsStarted());
  Step();
  // The collector has counted the one error, so it was listening before the chain failed.
  EXPECT_EQ(Diagnostics::DebugLogCore::Count(), 1);
}

TEST_F(Launch, TheCollectionBridgeReportsEmptyCollections) {
  LogSettings::SetCategories(LogCategory::All);
  AotCollectionBridge::EnsureRegistered();
  EXPECT_THAT(log.Lines(), ElementsAre(AllOf(StartsWith("L [AOT] [AotCollectionBridge] "),
                                             EndsWith("arrays=0, lists=0, dictionaries=0, hashSets=0"))));
}

TEST_F(Launch, TheInstanceGuardAdmitsEveryoneAndSpeaksOnlyOnAWindowsIntranet) {
  LogSettings::SetTagCategories("ClientInstanceGuard", LogCategory::All);
  // A line is expected only when both conditions hold: the Windows player, and an endpoint in a
  // private range such as 10.0.0.1.
  for (const auto& [platform, url, lines] : {std::tuple{Platform::Android, "10.0.0.1", 0},
                                             {Platform::WindowsPlayer, "example.com", 0},
                                             {Platform::WindowsPlayer, "10.0.0.1", 1}}) {
    ChangeSettings([&](HostSettings& settings) { settings.platform = platform; });
    AppConst::SetNetworkEndpoints(url, "");
    EXPECT_TRUE(ClientInstanceGuard::TryAcquire());
    EXPECT_THAT(log.Take(), SizeIs(lines));
  }

  ClientInstanceGuard::NotifyLimitReachedAndQuit();
  EXPECT_THAT(
      log.Lines(),
      ElementsAre(EndsWith("同设备客户端数已达上限 3，本次启动退出。"),
                  EndsWith("客户端数量已达上限：同一台设备最多同时运行 3 个客户端，\n请关闭其他客户端后再启动。")));
  EXPECT_TRUE(Application::QuitRequested());
}

}  // namespace
}  // namespace Assets::AOTScript
