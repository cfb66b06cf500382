// What the player sees and hits.

#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/display/offscreen_display.h"
#include "platform/view/button.h"
#include "platform/view/image.h"
#include "ui/backdrop_stage_service.h"
#include "ui/image_alpha_raycast_filter.h"
#include "ui/world_camera_connector.h"
#include "ui/world_camera_registry.h"
#include "ui_test.h"

namespace Assets::AOTScript::UI::Testing {
namespace {

constexpr Pixel Red{255, 0, 0, 255};
constexpr Pixel Green{0, 255, 0, 255};
constexpr Pixel Blue{0, 0, 255, 255};

// Judges by the pixels drawn, on a screen 100 columns wide until a test resizes it. A panel whose
// `right` is 0.3 thus fills columns 0 to 29.
class OnScreen : public UITest {
 protected:
  // A window with one widget, which reaches from the left edge to `right`.
  static std::string Panel(std::string_view window, double right, std::string_view components) {
    // Format turns doubled braces into single ones. The root carries the window's own class, which
    // an opening looks for, and the child, such as AskPanel, carries the widget, so that Named can
    // find it.
    return Format(R"({{"components": [{{"type": "RectangleTransform"}}, {{"type": "{0}"}}], "children": [
      {{"name": "{0}Panel", "components": [{{"type": "RectangleTransform", "anchors": [0, 0, {1}, 1]}}, {2}]}}]}})",
                  window, right, components);
  }

  static std::string Filled(std::string_view color) { return Format(R"({{"type": "Image", "color": "{}"}})", color); }

  // Of the middle row.
  std::vector<Pixel> PixelsAt(std::initializer_list<int> columns) {
    // One drawing serves all the columns, so the pixels compared belong to the same frame.
    const Bitmap frame = _display.Draw();
    std::vector<Pixel> pixels;
    for (const int x : columns) pixels.push_back(frame.At(x, frame.Height() / 2));
    return pixels;
  }

 private:
  OffscreenDisplay _display;
};

TEST_F(OnScreen, AHigherLayerCoversALowerOneAndTheLatestOpeningItsSiblings) {
  // Column 15 lies within all three panels, 45 within Plain's and Kept's, and 80 within Kept's
  // alone, so each colour tells which window is in front there.
  MountWindows({{"Ask.prefab", Panel("Ask", 0.3, Filled("#F00"))},
                {"Plain.prefab", Panel("Plain", 0.6, Filled("#0F0"))},
                {"Kept.prefab", Panel("Kept", 1, Filled("#00F"))}});
  Open<Ask>();
  Open<Plain>();
  Open<Kept>();
  EXPECT_THAT(PixelsAt({15, 45, 80}), ElementsAre(Red, Blue, Blue));
  // Opening an open window again moves it before its siblings: 45 turns from blue to green, while
  // 15 still shows the popup, whose layer is higher.
  Open<Plain>();
  EXPECT_THAT(PixelsAt({15, 45, 80}), ElementsAre(Red, Green, Blue));
  Manager().CloseWindow<Ask>();
  EXPECT_THAT(PixelsAt({15, 45, 80}), ElementsAre(Green, Green, Blue));
}

TEST_F(OnScreen, TheInterfaceCoversAConnectedWorldCamera) {
  MountWindows({{"Plain.prefab", Panel("Plain", 0.5, Filled("#F00"))}});
  Open<Plain>();
  // With order 100 this camera draws over the interface's, and its background hides the window
  // until a connector puts the interface's camera on its stack.
  const auto world = Build(R"({"components": [{"type": "Camera", "background": "#00F", "order": 100}]})");
  EXPECT_THAT(PixelsAt({25, 75}), ElementsAre(Blue, Blue));
  world->AddComponent<WorldCameraConnector>();
  EXPECT_THAT(PixelsAt({25, 75}), ElementsAre(Red, Blue));
}

TEST_F(OnScreen, TheLatestEnabledConnectorNamesTheWorldCamera) {
  std::string changes;
  const Disposable subscription = WorldCameraRegistry::WorldCameraChanged().Subscribe(
      [&](const Ref<Camera>& camera) { changes += camera ? camera->Name() : "-"; });
  const auto connected = [this](std::string_view name) {
    return Build(Format(R"({{"name": "{}", "components": [{{"type": "WorldCameraConnector"}}, {{"type": "Camera"}}]}})",
                        name))
        ->GetComponent<Camera>();
  };
  // The notices spell "ABA-": A connects, B replaces it, A comes back when it is activated again,
  // and its destruction leaves no camera. Registering the current camera once more adds no letter,
  // nor does deactivating A while B is current.
  const auto a = connected("A");
  WorldCameraRegistry::Register(a);
  const auto b = connected("B");
  a->Owner()->SetActive(false);
  // A connector without a camera beside it must not displace B, either while it is enabled or when
  // it is disabled.
  SceneObject::Create()->AddComponent<WorldCameraConnector>()->SetEnabled(false);
  EXPECT_EQ(WorldCameraRegistry::CurrentWorldCamera(), b);

  a->Owner()->SetActive(true);
  EXPECT_THAT(a->Stack(), ElementsAre(Manager().UICamera()));
  a->Owner()->DestroyNow();
  // A destroyed camera is not accepted, and B is not taken up again, although its connector is
  // still enabled.
  WorldCameraRegistry::Register(a);
  EXPECT_FALSE(WorldCameraRegistry::CurrentWorldCamera());
  EXPECT_EQ(changes, "ABA-");
}

TEST_F(OnScreen, ASubscriberThatNamesAFallbackIsHeardAfterTheChangeItAnswers) {
  const auto camera = [](const char* name) { return SceneObject::Create(name)->AddComponent<Camera>(); };
  const auto fallback = camera("F");
  const Disposable answer = WorldCameraRegistry::WorldCameraChanged().Subscribe([&](const Ref<Camera>& current) {
    // This registers a camera in the middle of a notice. If the new notice went out at once, the
    // second subscriber would hear of F before the loss of W, and `changes` would read "WF-".
    if (!current) WorldCameraRegistry::Register(fallback);
  });
  std::string changes;
  const Disposable watch = WorldCameraRegistry::WorldCameraChanged().Subscribe(
      [&](const Ref<Camera>& current) { changes += current ? current->Name() : "-"; });
  const auto world = camera("W");
  WorldCameraRegistry::Register(world);
  WorldCameraRegistry::Unregister(world);
  EXPECT_EQ(changes, "W-F");
  EXPECT_EQ(WorldCameraRegistry::CurrentWorldCamera(), fallback);
}

TEST_F(OnScreen, ALongChainOfChangesAskedForInNoticesKeepsTheStackFlat) {
  const Ref<Camera> cameras[] = {SceneObject::Create()->AddComponent<Camera>(),
                                 SceneObject::Create()->AddComponent<Camera>()};
  // The first 100,000 notices each register the other camera. The next finds 0, leaves -1 and
  // registers nothing. Odd notices carry cameras[0], so number 100,001 ends on it. Nested delivery
  // would need a stack as deep as the chain.
  int left = 100'000;
  const Disposable flip = WorldCameraRegistry::WorldCameraChanged().Subscribe([&](const Ref<Camera>& current) {
    if (left-- > 0) WorldCameraRegistry::Register(cameras[current == cameras[0] ? 1 : 0]);
  });
  WorldCameraRegistry::Register(cameras[0]);
  EXPECT_EQ(left, -1);
  EXPECT_EQ(WorldCameraRegistry::CurrentWorldCamera(), cameras[0]);
}

TEST_F(OnScreen, TheBackdropAppearsInItsDisplayAndFollowsAResize) {
  MountWindows({{"Plain.prefab", Panel("Plain", 1, R"({"type": "RawImage"})")}});
  // A green square, as wide as half of what a square screen shows.
  Mount("BootstrapPackage", {{"Assets/000Resource/Bootstrap/UIScene/UIScene.prefab", R"({
    "components": [{"type": "RenderTextureBackdropStage", "_designOrthographicSize": 10, "_designAspect": 1}],
    "children": [{"components": [{"type": "Camera", "orthographic": true, "background": "#00F"}]},
                 {"position": [0, 0, 5], "components": [{"type": "WorldImage", "size": [10, 10], "color": "#0F0"}]}]})"}});
  Open<Plain>();
  Await(BackdropStageService::EnsureVisibleAsync(Named<RawImage>("PlainPanel"), {}));
  // The square takes half the width, from column 25 to 75, and the columns read lie three pixels
  // to either side of its edges.
  EXPECT_THAT(PixelsAt({22, 28, 72, 78}), ElementsAre(Blue, Green, Green, Blue));

  Screen::SetSize(200, 100);
  Step();
  // The height is still 100, so the square stays 50 pixels wide and only its centre moves, to
  // column 100: its edges are now at 75 and 125.
  EXPECT_THAT(PixelsAt({72, 78, 122, 128}), ElementsAre(Blue, Green, Green, Blue));
}

TEST_F(OnScreen, AClickGoesThroughATransparentPixelAndStopsAtAnOpaqueOne) {
  // Stretched over 100 columns, each pixel takes 25, and the clicks at 12, 37, 62 and 87 fall near
  // their middles. The threshold 0.5 lies between 100/255, about 0.39, and 150/255, about 0.59.
  PutPng("Veil.png", 4, {{0, 0, 0, 0}, {0, 0, 0, 100}, {0, 0, 0, 150}, {0, 0, 0, 255}});
  MountWindows({{"Veil.png", std::string(AsText(ReadFile(ClientFolder() / "Resources/Veil.png")))},
                {"Plain.prefab", Panel("Plain", 1, R"({"type": "Image"}, {"type": "Button"})")},
                {"Ask.prefab", Panel("Ask", 1, R"({"type": "ImageAlphaRaycastFilter", "alphaThreshold": 0.5},
                                                 {"type": "Image", "sprite": "Veil.png"}, {"type": "Button"})")}});
  Open<Plain>();
  Open<Ask>();
  std::vector<std::string> hits;
  for (const std::string name : {"PlainPanel", "AskPanel"}) {
    // The handler outlives its round of the loop, so it holds its own copy of the name.
    Named<Button>(name)->Clicked().Subscribe([&hits, name] { hits.push_back(name); }).Detach();
  }
  for (const float x : {12.F, 37.F, 62.F, 87.F}) Click({x, 50});
  EXPECT_THAT(hits, ElementsAre("PlainPanel", "PlainPanel", "AskPanel", "AskPanel"));

  // The filter is added before there is an image to act on. Enabling it again must find the image
  // that came later and give it the filter's default threshold.
  const auto filter = SceneObject::Create()->AddComponent<Util::ImageAlphaRaycastFilter>();
  const auto lateImage = filter->Owner()->AddComponent<Image>();
  filter->SetEnabled(false);
  filter->SetEnabled(true);
  EXPECT_EQ(lateImage->MinimumHitAlpha(), 0.1F);
}

}  // namespace
}  // namespace Assets::AOTScript::UI::Testing
