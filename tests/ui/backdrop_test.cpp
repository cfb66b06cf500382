/*
 * Checks how one off-screen stage, whose camera draws into a texture, is shared by the displays
 * that ask for it. Tests mount content under the path that the service loads, request it through
 * Show, and then look at the displays, the live stages and the log. Some cancel, release, destroy
 * or quit midway and expect that nothing half-built remains.
 */
#include "platform/base/format.h"
#include "platform/engine/component_registry.h"
#include "ui/backdrop_stage_service.h"
#include "ui/render_texture_backdrop_stage.h"
#include "ui_test.h"

namespace Assets::AOTScript::UI::Testing {
namespace {

const std::string Location = "Assets/000Resource/Bootstrap/UIScene/UIScene.prefab";
const std::string NoStage = "舞台不可用，无法把渲染纹理接到界面显示控件上。";

// Part of the mounted content. It lets a test run code while the content is being instantiated,
// through script.once["Content"], and its instances tell whether any content is left in the scene.
class Saboteur final : public Component {
  void OnCreate() override { script.Reach("Content"); }
};

const ComponentTypes<Saboteur> componentTypes;

std::string Failure(char level, const std::string& message) {
  return Format("{} [UI] [BackdropStageService] {}（后续再次请求会重试）", level, message);
}

class Backdrop : public UITest {
 protected:
  void MountContent(std::string_view rootComponent = R"({"type": "RenderTextureBackdropStage"})") const {
    Mount("BootstrapPackage", {{Location, Format(R"({{"components": [{{"type": "Saboteur"}}, {}], "children": [
      {{"name": "Eye", "components": [{{"type": "Camera", "orthographic": true}}]}}]}})",
                                                 rootComponent)}});
  }

  static Task<> Show(const Ref<RawImage>& display) { return BackdropStageService::EnsureVisibleAsync(display, {}); }
  static bool Shows(const Ref<RawImage>& display) { return display->Owner()->ActiveSelf() && display->GetTexture(); }
  // Not the negation of Shows: a display that is active without a texture, or hidden with one,
  // satisfies neither.
  static bool IsBlank(const Ref<RawImage>& display) {
    return !display->Owner()->ActiveSelf() && !display->GetTexture();
  }
  static auto Stages() { return SceneObject::FindComponents<RenderTextureBackdropStage>(); }
  static Vector3 StagePosition() { return Stages().at(0)->Owner()->GetTransform()->Position(); }

  void ExpectNoContent() const {
    // Destroyed objects stay in the scene until the end of the frame.
    Step();
    EXPECT_THAT(SceneObject::FindComponents<Saboteur>(), IsEmpty());
    ExpectUnloaded(Location, "BootstrapPackage");
  }

  const Ref<RawImage> first = SceneObject::Create()->AddComponent<RawImage>();
  const Ref<RawImage> second = SceneObject::Create()->AddComponent<RawImage>();
};

TEST_F(Backdrop, TheTextureAndTheFramingFollowTheScreen) {
  MountContent();
  Await(Show(first));
  const auto camera = Stages().at(0)->Owner()->GetComponentInChildren<Camera>();
  // The longer side is capped at 1280 and the other scaled along, with halves rounded to even:
  // 1441 / 2 = 720.5 gives 720, while 1443 / 2 = 721.5 gives 722. No side falls below 1. The
  // camera keeps size 32 from an aspect of 16:9 upwards; for a narrower texture it grows to keep
  // the width in view, as in 32 * (16 / 9) / (576 / 1280) = 126.42.
  const struct {
    int screenWidth, screenHeight, width, height;
    float size;
  } cases[] = {{2400, 1080, 1280, 576, 32}, {1080, 2400, 576, 1280, 126.42F},
               {2560, 1441, 1280, 720, 32}, {2560, 1443, 1280, 722, 32.09F},
               {800, 400, 800, 400, 32},    {5000, 1, 1280, 1, 32},
               {0, 0, 1, 1, 56.89F}};
  for (const auto& [screenWidth, screenHeight, width, height, size] : cases) {
    const auto old = first->GetTexture();
    Screen::SetSize(screenWidth, screenHeight);
    Step();
    const auto texture = first->GetTexture();
    EXPECT_EQ(std::pair(texture->Width(), texture->Height()), std::pair(width, height));
    EXPECT_NEAR(camera->OrthographicSize(), size, 0.01);
    Step();
    EXPECT_TRUE(!old && texture == camera->TargetTexture());
  }
}

TEST_F(Backdrop, TheContentOverridesTheDefaults) {
  MountContent(R"({"type": "RenderTextureBackdropStage", "_stageCamera": "Eye", "_renderTextureMaxSize": -4,
                   "_designOrthographicSize": 10, "_designAspect": 3})");
  Screen::SetSize(200, 100);
  Await(Show(first));
  // The maximum of -4 is raised to 1, so the texture is 1 x 1 with an aspect of 1, and the size
  // becomes 10 * 3 / 1 = 30.
  EXPECT_EQ(first->GetTexture()->Width(), 1);
  EXPECT_EQ(SceneObject::Find("Eye")->GetComponent<Camera>()->OrthographicSize(), 30);
}

TEST_F(Backdrop, OverlappingRequestsShareOneStageUntilItIsReleased) {
  MountContent();
  const auto impatient = SceneObject::Create()->AddComponent<RawImage>();
  const std::stop_source patience;
  const auto creating = Show(first);
  const auto waiting = Show(second);
  const auto abandoned = BackdropStageService::EnsureVisibleAsync(impatient, patience.get_token());
  // Cancelling ends the wait of this caller alone; the creation it shares goes on for the other
  // two.
  patience.request_stop();
  EXPECT_THROW(abandoned.Result(), CancelledError);
  EXPECT_TRUE(IsBlank(first));

  Await(creating);
  EXPECT_TRUE(Shows(first) && Shows(second) && IsBlank(impatient) && !first->RaycastTarget());
  EXPECT_THAT(Stages(), SizeIs(1));
  EXPECT_TRUE(Stages().at(0)->Owner()->IsPersistent());
  EXPECT_EQ(StagePosition(), (Vector3{100000, 100000, 100000}));

  Screen::SetSize(40, 30);
  Step();
  EXPECT_TRUE(Shows(first) && Shows(second) && first->GetTexture() == second->GetTexture());
  BackdropStageService::DetachDisplay(first);  // The one that made the stage, attached last.
  Screen::SetSize(50, 30);
  Step();
  EXPECT_TRUE(IsBlank(first) && Shows(second) && second->GetTexture()->Width() == 50);
  BackdropStageService::DetachDisplay(second);
  Screen::SetSize(60, 30);
  Step();
  EXPECT_TRUE(IsBlank(second));

  Show(first).Result();
  Show(second).Result();
  const auto texture = first->GetTexture();
  BackdropStageService::Release();
  ExpectNoContent();
  EXPECT_TRUE(IsBlank(first) && IsBlank(second) && !texture);
  Await(Show(first));
  EXPECT_EQ(StagePosition(), (Vector3{100000, 100000, 100000})) << "The first stage gave its place back.";
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(Backdrop, AStageTakesTheFirstPlaceThatNoStageInTheWorldHolds) {
  const auto build = [] {
    const Ref<SceneObject> content = SceneObject::Create();
    // Initialize needs a camera, so one must already hang below the content.
    SceneObject::Create()->AddComponent<Camera>()->Owner()->GetTransform()->SetParent(content->GetTransform(),
                                                                                      Keep::LocalPose);
    const auto stage = content->AddComponent<RenderTextureBackdropStage>();
    stage->Initialize();
    return content;
  };
  const auto x = [](const Ref<SceneObject>& content) { return content->GetTransform()->Position().x; };
  // Places are 10000 apart along x: 100000 for `a`, 110000 for `b`, then 120000.
  const Ref<SceneObject> a = build();
  const Ref<SceneObject> b = build();
  a->Destroy();
  EXPECT_EQ(x(build()), 120000) << "The first is still there until the end of the frame.";
  Step();
  EXPECT_EQ(x(build()), 100000);
  // DestroyNow gives the place back at once, so each round takes 130000 again; places that were
  // kept would move the last stage 2000 * 10000 further.
  for (int i = 0; i < 2000; ++i) build()->DestroyNow();
  EXPECT_EQ(x(build()), 130000);
}

TEST_F(Backdrop, AStageDestroyedByOtherMeansIsReplacedWhole) {
  MountContent();
  Await(Show(first));
  Await(Show(second));
  for (const bool wholeObject : {true, false}) {
    // Destroying only the component leaves the rest of its content behind, which has to be cleared
    // away too: hence the single Saboteur below. `second` comes back without asking, since it is
    // still attached.
    wholeObject ? Stages().at(0)->Owner()->Destroy() : Stages().at(0)->DestroyNow();
    Await(Show(first));
    Step();
    EXPECT_TRUE(Shows(first) && Shows(second));
    EXPECT_THAT(SceneObject::FindComponents<Saboteur>(), SizeIs(1));
  }
  BackdropStageService::Release();
  ExpectNoContent();
}

TEST_F(Backdrop, AReleaseEndsTheCreationInProgress) {
  MountContent();
  const auto creating = Show(first);
  const auto waiting = Show(second);
  BackdropStageService::Release();
  Await(waiting);
  EXPECT_THAT(log.Take(),
              ElementsAre(StartsWith("E [UI] [BackdropStageService] 背景内容加载失败：" + Location + "，错误："),
                          Failure('W', NoStage)));

  script.once["Content"] = BackdropStageService::Release;  // Too late to stop the load.
  Show(first).Forget();
  Await(Show(second));
  // The level is E again with no success in between: a release also ends a run of failures.
  EXPECT_THAT(log.Take(), ElementsAre(Failure('E', NoStage)));
  EXPECT_TRUE(IsBlank(first) && IsBlank(second));
  ExpectNoContent();

  const auto atQuit = Show(first);
  Engine::Quit();
  atQuit.Result();
  EXPECT_THAT(log.Take(), IsEmpty());
}

// The missing display starts the run as E, and the missing package continues it as W. The third
// request succeeds, with only a warning that the prefab lacks the stage component, so the next
// failure is E again.
TEST_F(Backdrop, OnlyTheFirstOfARunOfFailuresIsAnError) {
  const std::string noDisplay = "界面未绑定背景显示控件（RawImage），无法显示共享背景。";
  Await(Show(nullptr));
  Await(Show(first));
  MountContent(R"({"type": "CanvasGroup"})");
  Await(Show(first));
  Await(Show(nullptr));
  EXPECT_TRUE(Shows(first));
  EXPECT_THAT(
      log.Lines(),
      ElementsAre(Failure('E', noDisplay), HasSubstr("Package not found"),
                  Failure('W', "背景内容句柄创建失败：" + Location + "（包：BootstrapPackage）。请确认该包已初始化。"),
                  StartsWith("W [UI] [BackdropStageService] 背景内容预制体上没有 RenderTextureBackdropStage 组件"),
                  Failure('E', noDisplay)));
}

TEST_F(Backdrop, ContentWithoutACameraLeavesNothing) {
  Mount("BootstrapPackage",
        {{Location, R"({"components": [{"type": "Saboteur"}, {"type": "RenderTextureBackdropStage"}]})"}});
  Await(Show(first));
  EXPECT_THAT(log.Lines(), ElementsAre(StartsWith("E [UI] [RenderTextureBackdropStage] 未找到舞台相机"),
                                       Failure('E', "创建共享背景舞台失败：舞台接线未通过校验。")));
  EXPECT_TRUE(IsBlank(first));
  ExpectNoContent();
}

TEST_F(Backdrop, ContentThatCannotBeBuiltLeavesNothing) {
  // The content loads but names a type that is not registered, so it fails at instantiation, and
  // the loaded asset must still be unloaded.
  MountContent(R"({"type": "Unregistered"})");
  Await(Show(first));
  EXPECT_THAT(log.Lines(), ElementsAre(HasSubstr("Unregistered"), Failure('E', "背景内容实例化失败：" + Location)));
  ExpectNoContent();
}

}  // namespace
}  // namespace Assets::AOTScript::UI::Testing
