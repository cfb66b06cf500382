#include <cmath>

#include "core/tools_cs_aot.h"
#include "platform/async/completion_source.h"
#include "platform/engine/media.h"
#include "platform/engine/object_template.h"
#include "platform/engine/resources.h"
#include "platform/engine/skeleton.h"
#include "platform/view/camera.h"
#include "platform/view/image.h"
#include "platform/view/input_field.h"
#include "platform/view/line_renderer.h"
#include "platform/view/text_effect.h"
#include "support/engine_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;
using Ovra::Ref;
using Tools = ToolsCSAOT;

class ToolsScene : public Testing::EngineTest {
 protected:
  ToolsScene() { Screen::SetSize(200, 100); }

  void Build(std::string_view objectTemplate) const {
    PutResource("Scene.json", objectTemplate);
    Resources::Load<ObjectTemplate>("Scene")->Instantiate();
  }

  template <class T>
  static Ref<T> Get(std::string_view objectName) {
    return SceneObject::Find(objectName)->GetComponent<T>();
  }

  // Shows x from -10 to 10 and y from -5 to 5, so that a world unit is ten pixels.
  static Ref<Camera> AddFlatCamera() {
    const Ref<Camera> camera = SceneObject::Create()->AddComponent<Camera>();
    camera->SetOrthographic(true);
    return camera;
  }
};

std::string NameOf(const Ref<Object>& object) { return object ? object->Name() : "nothing"; }

TEST_F(ToolsScene, CastsGiveTheSameObjectOnlyForItsOwnKinds) {
  const auto kindsOf = [](const Ref<Object>& object) {
    std::string kinds;
    for (const auto& [kind, cast] : {std::pair<char, Ref<Object>>{'A', Tools::ToAnimation(object)},
                                     {'U', Tools::ToAudio(object)},
                                     {'F', Tools::ToFont(object)},
                                     {'M', Tools::ToMaterial(object)},
                                     {'O', Tools::ToSceneObject(object)},
                                     {'R', Tools::ToRenderTexture(object)},
                                     {'H', Tools::ToShader(object)},
                                     {'S', Tools::ToSprite(object)},
                                     {'T', Tools::ToTexture(object)}}) {
      if (cast) kinds += cast == object ? kind : '?';
    }
    return kinds;
  };
  PutResource("File.bin", "bytes");
  EXPECT_EQ(kindsOf(SceneObject::Create()->AddComponent<AnimationComponent>()), "A");
  EXPECT_EQ(kindsOf(Resources::Load<AudioClip>("File")), "U");
  EXPECT_EQ(kindsOf(Resources::Load<Font>("File")), "F");
  EXPECT_EQ(kindsOf(MakeObject<Material>(nullptr)), "M");
  EXPECT_EQ(kindsOf(SceneObject::Create()), "O");
  EXPECT_EQ(kindsOf(MakeObject<RenderTexture>(RenderTextureSettings{})), "RT");
  EXPECT_EQ(kindsOf(Shader::Find("Sprites/Default")), "H");
  EXPECT_EQ(kindsOf(MakeObject<Sprite>(nullptr)), "S");
  EXPECT_EQ(kindsOf(nullptr), "");
}

TEST_F(ToolsScene, HelpAddCallsBackOnceAtAnyEndButQuitting) {
  const CompletionSource<> succeeds, fails, neverEnds;
  std::string calls;
  Tools::HelpAdd(succeeds.GetTask(), [&](const Task<>&) { calls += "succeeded "; });
  Tools::HelpAdd(neverEnds.GetTask(), [&](const Task<>&) { calls += "quit "; });
  fails.TrySetError(std::make_exception_ptr(IoError("failed ")));
  Tools::HelpAdd(fails.GetTask(), [&](const Task<>& operation) {
    EXPECT_THROW(operation.Result(), IoError);
    calls += "failed ";
  });
  succeeds.TrySetResult();
  Engine::Quit();
  EXPECT_EQ(calls, "failed succeeded ");
}

TEST_F(ToolsScene, BlocksAreCopiesPlacedInTheWorld) {
  PutResource("Hero.json", R"({"animations": ["run", "idle"]})");
  PutResource("Block_0.json", R"({"scale": [2, 2, 2], "components": [{"type": "Skeleton", "data": "Hero"}],
                                  "children": [{"name": "Shadow"}]})");
  const std::vector blocks{Tools::Instantiate({1, 2, 3}), Tools::Instantiate({4, 5, 6})};
  EXPECT_THAT(Tools::GetSkeletonAnimtionList(blocks[0]->GetComponent<Skeleton>()), ElementsAre("run", "idle"));

  const Ref<Transform> shadow = blocks[1]->GetTransform()->Find("Shadow");
  Tools::SetZSamller(blocks[0]->GetTransform(), shadow);
  EXPECT_EQ(shadow->Position(), (Vector3{1, 2, 4}));

  blocks[0]->DestroyNow();
  EXPECT_THAT(Tools::IEnumerableToArray(blocks), ElementsAre(Truly(Tools::IsNull), Eq(blocks[1])));
}

TEST_F(ToolsScene, WhatIsMissingIsAnErrorAndNoCrash) {
  EXPECT_THROW(Tools::Instantiate({}), NullReferenceError);
  EXPECT_THROW(Tools::SetGraphicGray(nullptr, true), NullReferenceError);
  EXPECT_THROW(Tools::WorldToUIPoint(AddFlatCamera(), {}, SceneObject::Create()), NullReferenceError);
  EXPECT_THROW(Tools::GetSkeletonAnimtionList(SceneObject::Create()->AddComponent<Skeleton>()), NullReferenceError);
  EXPECT_FALSE(Tools::Raycast(nullptr, {}));
}

TEST_F(ToolsScene, WhatIsDestroyedCountsAsMissing) {
  PutResource("Hero.json", R"({"animations": ["run"]})");
  Build(R"({"children": [
    {"name": "Box", "position": [0, 0, 2], "components": [{"type": "BoxCollider"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}]},
    {"name": "Gone", "components": [{"type": "Canvas"}]},
    {"name": "Image", "components": [{"type": "Image"}]},
    {"name": "Text", "components": [{"type": "TextGraphic"}]},
    {"name": "Hero", "components": [{"type": "Skeleton", "data": "Hero"}]}]})");
  const Ref<Camera> camera = AddFlatCamera();
  const Ref<Camera> live = AddFlatCamera();
  const Ref<SceneObject> canvas = SceneObject::Find("Canvas");
  const Ref<SceneObject> gone = SceneObject::Find("Gone");
  const auto image = Get<Image>("Image");
  const auto text = Get<TextGraphic>("Text");
  const auto skeleton = Get<Skeleton>("Hero");
  ASSERT_EQ(NameOf(Tools::Raycast(camera, {100, 50})), "Box");

  for (const Ref<Component>& component : std::initializer_list<Ref<Component>>{camera, image, text, skeleton}) {
    component->DestroyNow();
  }
  gone->DestroyNow();
  EXPECT_TRUE(Tools::IsNull(camera));
  EXPECT_FALSE(Tools::Raycast(camera, {100, 50}));
  const std::function<void()> uses[] = {
      [&] { Tools::WorldToUIPoint(camera, {}, canvas); },
      [&] { Tools::WorldToUIPoint(live, {}, gone); },
      [&] { Tools::WorldToUIPoint2(camera, live, {}, canvas); },
      [&] { Tools::WorldToUIPoint2(live, camera, {}, canvas); },
      [&] { Tools::WorldToCanvasPosition(canvas->GetComponent<RectangleTransform>(), camera, {}); },
      [&] { Tools::WorldToCanvasPosition(gone->GetComponent<RectangleTransform>(), live, {}); },
      [&] { Tools::BitCalc(camera, 1, true); },
      [&] { Tools::SetGraphicGray(image, true); },
      [&] { Tools::SetImageColorHex(image, "#FFF"); },
      [&] { Tools::SetTextColorHex(text, "#FFF"); },
      [&] { Tools::GetSkeletonAnimtionList(skeleton); },
      [&] { Tools::SetZSamller(gone->GetTransform(), canvas->GetTransform()); },
      [&] { Tools::SetZSamller(canvas->GetTransform(), gone->GetTransform()); }};
  for (const auto& use : uses) EXPECT_THROW(use(), NullReferenceError) << "use " << &use - uses;
  EXPECT_NO_THROW(Tools::WorldToUIPoint(live, {}, canvas));
}

TEST_F(ToolsScene, DrawLineLeavesAFlatGreyLine) {
  Tools::DrawLine({1, 2, 3}, {4, 5, 6});
  const Ref<LineRenderer> line = SceneObject::FindComponents<LineRenderer>().at(0);
  EXPECT_THAT(line->Positions(), ElementsAre(Vector3{1, 2, 0}, Vector3{4, 5, 0}));
  EXPECT_THAT((std::array{line->StartColor(), line->EndColor()}), Each(Color{0.5F, 0.5F, 0.5F, 1}));
  EXPECT_THAT((std::array{line->StartWidth(), line->EndWidth()}), Each(0.2F));
  EXPECT_EQ(line->GetMaterial()->GetShader()->Name(), "Sprites/Default");
  EXPECT_EQ(line->SortingOrder(), 60);
}

TEST_F(ToolsScene, CullingBitsWrapAround) {
  const Ref<Camera> camera = AddFlatCamera();
  camera->SetCullingMask(0b101);
  Tools::BitCalc(camera, 33, true);
  Tools::BitCalc(camera, -1, true);
  Tools::BitCalc(camera, 2, false);
  EXPECT_EQ(camera->CullingMask(), 0x8000'0003);
}

TEST_F(ToolsScene, AFlatCameraHitsTheFrontBoxUnderThePoint) {
  Build(R"({"children": [
    {"name": "Back", "position": [0, 0, 5], "components": [{"type": "BoxCollider", "size": [4, 4]}]},
    {"name": "Front", "position": [0, 0, 2], "components": [{"type": "BoxCollider"}]},
    {"name": "Disabled", "components": [{"type": "BoxCollider", "size": [99, 99], "enabled": false}]},
    {"name": "Shrunk", "scale": [0, 1, 1], "components": [{"type": "BoxCollider", "size": [99, 99]}]},
    {"name": "Turned", "position": [6, 0, 0], "rotation": [0, 0, 90], "scale": [2, 1, 1],
     "components": [{"type": "BoxCollider", "size": [2, 1], "offset": [1, 0]}]}]})");
  const Ref<Camera> camera = AddFlatCamera();
  for (auto [point, name] : {std::pair{Vector2{100, 50}, "Front"},
                             {{115, 35}, "Back"},
                             {{125, 50}, "nothing"},
                             {{160, 88}, "Turned"},
                             {{160, 45}, "nothing"},
                             {{170, 70}, "nothing"},
                             {{NAN, 50}, "nothing"}}) {
    EXPECT_EQ(NameOf(Tools::Raycast(camera, point)), name) << point.x << ", " << point.y;
  }

  camera->Owner()->GetTransform()->SetRotation(Rotation::FromDegrees({0, 180, 0}));
  for (const float x : {75.0F, 125.0F}) EXPECT_FALSE(Tools::Raycast(camera, {x, 50})) << x;
}

TEST_F(ToolsScene, ASlantedRayRunsOnToTheNearestBox) {
  Build(R"({"children": [
    {"name": "Far", "position": [900, 0, 0], "components": [{"type": "BoxCollider"}]},
    {"name": "Near", "position": [50, 0, 9], "components": [{"type": "BoxCollider"}]},
    {"name": "Camera", "components": [{"type": "Camera"}]}]})");
  const Ref<Camera> camera = Get<Camera>("Camera");
  EXPECT_EQ(NameOf(Tools::Raycast(camera, {150, 50})), "Near");
  EXPECT_FALSE(Tools::Raycast(camera, {50, 50}));
  EXPECT_FALSE(Tools::Raycast(camera, {150, 60}));
  SceneObject::Find("Near")->SetActive(false);
  EXPECT_EQ(NameOf(Tools::Raycast(camera, {150, 50})), "Far");
}

TEST_F(ToolsScene, WorldPointsMapOntoACanvas) {
  Build(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Inner", "components": [{"type": "RectangleTransform", "offsets": [-20, -10, 20, 10]},
                                     {"type": "Canvas"}]}]})");
  const Ref<Camera> camera = AddFlatCamera();
  const Vector3 point{5, -2.5, 1};
  EXPECT_THAT(Tools::WorldToUIPoint(camera, point, SceneObject::Find("Canvas")), FieldsAre(50, -25));

  // The size delta of the inner canvas is 40 by 20, and its rectangle 240 by 120.
  EXPECT_THAT(Tools::WorldToUIPoint(camera, point, SceneObject::Find("Inner")), FieldsAre(10, -5));
  EXPECT_THAT(Tools::WorldToCanvasPosition(Get<RectangleTransform>("Inner"), camera, point), FieldsAre(180, 30));

  camera->SetTargetTexture(MakeObject<RenderTexture>(RenderTextureSettings{.width = 100, .height = 50}));
  EXPECT_THAT(Tools::WorldToUIPoint2(camera, AddFlatCamera(), point, SceneObject::Find("Canvas")),
              FieldsAre(50, -12.5));
}

TEST_F(ToolsScene, GreyingSwapsTheMaterialAndSuspendsTextEffects) {
  Build(R"({"children": [
    {"name": "Text", "components": [{"type": "TextGraphic"}, {"type": "TextShadow"}, {"type": "TextOutline"}]},
    {"name": "Image", "components": [{"type": "Image"}, {"type": "TextShadow"}]}]})");
  Tools::SetGraphicGray(Get<Graphic>("Image"), true);
  EXPECT_FALSE(Get<Graphic>("Image")->GetMaterial());

  PutResource("ImageGray.json", R"({"shader": "Sprites/Gray"})");
  for (const bool gray : {true, false}) {
    for (const char* name : {"Text", "Image"}) {
      Tools::SetGraphicGray(Get<Graphic>(name), gray);
      EXPECT_EQ(NameOf(Get<Graphic>(name)->GetMaterial()), gray ? "ImageGray" : "nothing") << name;
    }
    EXPECT_EQ(Get<TextShadow>("Text")->Enabled(), !gray);
    EXPECT_EQ(Get<TextOutline>("Text")->Enabled(), !gray);
    EXPECT_TRUE(Get<TextShadow>("Image")->Enabled());
  }

  Resources::Load<Material>("ImageGray")->DestroyNow();
  Tools::SetGraphicGray(Get<Graphic>("Image"), true);
  EXPECT_TRUE(Get<Graphic>("Image")->GetMaterial());
}

TEST_F(ToolsScene, AColourThatDoesNotParseIsTransparentBlack) {
  EXPECT_EQ(Tools::HexToColor("FF0033"), (Color{1, 0, 0.2F, 1}));
  EXPECT_EQ(Tools::HexToColor("#FF0033"), Color{});
  const auto image = SceneObject::Create()->AddComponent<Image>();
  const auto text = SceneObject::Create()->AddComponent<TextGraphic>();
  Tools::SetImageColorHex(image, "00FF00");
  Tools::SetTextColorHex(text, "#00ff0033");
  EXPECT_EQ(image->GetColor(), Color{});
  EXPECT_EQ(text->GetColor(), (Color{0, 1, 0, 0.2F}));
}

TEST_F(ToolsScene, OnlyTheWholeJoystickAloneIsNotInterface) {
  Build(R"({"components": [{"type": "GraphicRaycaster"}], "children": [
    {"name": "Joystick", "components": [{"type": "Image"}]},
    {"name": "Thumb", "components": [{"type": "Image"}]},
    {"name": "fuck", "components": [{"type": "Image"}]},
    {"name": "Chat", "components": [{"type": "RectangleTransform", "anchors": [0.5, 0, 1, 1]}, {"type": "Image"},
                                    {"type": "InputField"}]}]})");
  EventSystem::MovePointer({-1, -1});
  EXPECT_FALSE(Tools::IsPointerOverUIObject());
  EXPECT_TRUE(Tools::IsPointerOverUIObjects());

  EventSystem::MovePointer({50, 50});
  EXPECT_TRUE(Tools::IsPointerOverUIObject());
  EXPECT_FALSE(Tools::IsPointerOverUIObjects());

  EventSystem::MovePointer({150, 50});
  EXPECT_TRUE(Tools::IsPointerOverUIObjects());
  SceneObject::Find("Thumb")->SetActive(false);
  EXPECT_THAT(Tools::GetPointerOverUIObject(), SizeIs(3));
  EXPECT_TRUE(Tools::IsPointerOverUIObjects());

  EXPECT_FALSE(Tools::GetCurrentSelectedObject());
  EventSystem::PressPointer();
  EXPECT_EQ(NameOf(Tools::GetCurrentSelectedObject()), "Chat");
}

}  // namespace
}  // namespace Assets::AOTScript
