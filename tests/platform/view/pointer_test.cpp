/*
 * Drives the event system with a simulated pointer and keyboard and checks which objects react.
 * The tests build a small scene from JSON, subscribe to its controls, then move, press, release or
 * type, and compare what the handlers recorded. The pointer position, the pressed object and the
 * selection live in EventSystem rather than in the controls, so the order of these calls decides
 * the result.
 */
#include "platform/view/button.h"
#include "platform/view/canvas.h"
#include "platform/view/canvas_group.h"
#include "platform/view/event_system.h"
#include "platform/view/image.h"
#include "platform/view/input_field.h"
#include "support/view_test.h"

namespace Ovra::Testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class Pointer : public ViewTest {
 protected:
  static std::vector<std::string> HitsAt(Vector2 point) {
    std::vector<std::string> names;
    for (const RaycastResult& hit : EventSystem::Raycast(point)) names.push_back(hit.object->Name());
    return names;
  }

  // A button on the left half and an input field on the right.
  Ref<SceneObject> BuildForm() const {
    return Build(
        R"({"name": "Form", "components": [{"type": "GraphicRaycaster"}, {"type": "CanvasGroup"}], "children": [
      {"name": "Button", "components": [{"type": "Button"}, {"type": "RectangleTransform", "anchors": [0, 0, 0.5, 1]}],
       "children": [{"name": "Label", "components": [{"type": "TextGraphic"}]}]},
      {"name": "Field", "components": [{"type": "InputField", "textGraphic": "Text", "placeholder": "Hint"},
                                       {"type": "RectangleTransform", "anchors": [0.5, 0, 1, 1]}],
       "children": [{"name": "Text", "components": [{"type": "TextGraphic"}]},
                    {"name": "Hint", "components": [{"type": "TextGraphic"}]}]}]})");
  }

  // The anchors split a view of 100 by 100 at x = 50, so these are the centres of the two halves.
  static constexpr Vector2 OnButton{25, 50};
  static constexpr Vector2 OnField{75, 50};
};

TEST_F(Pointer, HitsWhatIsShownFromTheTopDown) {
  // Most children lack one thing that a hit needs: a raycaster for a canvas that overrides
  // sorting, a raycast target, an enabled component, an active object, or an area. "Inside out"
  // has its left anchor at 1 and its right one at 0, and "Flat" has no width.
  const auto root = Build(R"({"name": "Root", "layer": 5, "components": [{"type": "GraphicRaycaster"}], "children": [
    {"name": "High", "layer": 5, "components": [{"type": "Canvas", "overrideSorting": true, "sortingOrder": 9},
                                                {"type": "GraphicRaycaster"}, {"type": "Image"}]},
    {"name": "No raycaster", "layer": 5, "components": [{"type": "Canvas", "overrideSorting": true}, {"type": "Image"}]},
    {"name": "Parent", "components": [{"type": "Image"}], "children": [{"name": "Child", "components": [{"type": "Image"}]}]},
    {"name": "Sibling", "layer": 5, "components": [{"type": "Canvas", "sortingOrder": 99}, {"type": "RawImage"}]},
    {"name": "No target", "components": [{"type": "Image", "raycastTarget": false}]},
    {"name": "Disabled", "components": [{"type": "Image", "enabled": false}]},
    {"name": "Inactive", "active": false, "components": [{"type": "Image"}]},
    {"name": "Inside out", "components": [{"type": "Image"}, {"type": "RectangleTransform", "anchors": [1, 0, 0, 1]}]},
    {"name": "Flat", "scale": [0, 1, 1], "components": [{"type": "Image"}]},
    {"name": "Group", "components": [{"type": "CanvasGroup", "raycastTarget": false}],
     "children": [{"name": "In group", "components": [{"type": "Image"}]}]}]})");
  // The 99 of "Sibling" has no effect without overrideSorting, so it is ranked by its place in the
  // tree: above earlier siblings, as "Child" is above its parent.
  EXPECT_THAT(HitsAt({50, 50}), ElementsAre("High", "Sibling", "Child", "Parent"));
  // The right edge is outside already: x runs from 0 up to, but not including, 100.
  EXPECT_THAT(HitsAt({100, 50}), IsEmpty());

  const auto camera = SceneObject::Create()->AddComponent<Camera>();
  root->GetComponent<Canvas>()->SetRenderCamera(camera);
  // The camera is now in the stacks of two others, yet its objects must not be listed twice.
  for (int i = 0; i < 2; ++i) SceneObject::Create()->AddComponent<Camera>()->Stack().push_back(camera);
  SceneObject::Find("Parent")->GetTransform()->SetAsLastSibling();
  EXPECT_THAT(HitsAt({50, 50}), ElementsAre("High", "Child", "Parent", "Sibling"));

  // Clears bit 5 of the mask. "Parent" and "Child" are given no layer of their own but vanish too,
  // since the layer of their canvas, the 5 of "Root", decides.
  camera->SetCullingMask(~(1U << 5));
  EXPECT_THAT(HitsAt({50, 50}), IsEmpty());
}

TEST_F(Pointer, GoesThroughTransparentPixelsAndStopsAtOpaqueOnes) {
  // The first row is the top one. Against a minimum of 0.1, an alpha of 26 / 255 = 0.102 stops the
  // pointer and 25 / 255 = 0.098 lets it through.
  PutPng("Corner.png", 2, {{0, 0, 0, 26}, {0, 0, 0, 25}, {}, {}});
  Build(R"({"components": [{"type": "GraphicRaycaster"}], "children": [
    {"name": "Back", "components": [{"type": "Button"}, {"type": "Image"}]},
    {"name": "Front", "components": [{"type": "Button"}, {"type": "Image", "sprite": "Corner"}]}]})");
  std::vector<std::string> clicks;
  for (const char* name : {"Back", "Front"}) {
    Named<Button>(name)->Clicked().Subscribe([&, name] { clicks.emplace_back(name); }).Detach();
  }

  // Before a minimum is set, even a fully transparent pixel takes the click, which gives the first
  // "Front".
  Click({75, 25});
  Named<Image>("Front")->SetMinimumHitAlpha(0.1F);
  for (const Vector2 point : {Vector2{25, 75}, {75, 75}, {25, 25}}) Click(point);
  EXPECT_THAT(clicks, ElementsAre("Front", "Front", "Back", "Back"));
}

TEST_F(Pointer, ClicksOnlyWhenPressedAndReleasedOnAButtonThatTakesInput) {
  const auto form = BuildForm();
  const auto button = Named<Button>("Button");
  int clicks = 0;
  const Disposable counting = button->Clicked().Subscribe([&] { ++clicks; });
  const auto clicksAfter = [&](const std::function<void()>& whilePressed) {
    clicks = 0;
    EventSystem::MovePointer(OnButton);
    EventSystem::PressPointer();
    whilePressed();
    EventSystem::ReleasePointer();
    return clicks;
  };

  EXPECT_EQ(clicksAfter([] {}), 1);
  EXPECT_EQ(EventSystem::SelectedObject(), button->Owner());
  EXPECT_EQ(clicksAfter([] { EventSystem::MovePointer(OnField); }), 0);
  // The object is active again at the release, but hiding it has made the press void.
  EXPECT_EQ(clicksAfter([&] { form->SetActive(false), form->SetActive(true); }), 0);
  EXPECT_EQ(clicksAfter([&] { button->SetInteractable(false); }), 0);
  // Restored, so that the next 0 is due to the group alone.
  button->SetInteractable(true);
  EXPECT_EQ(clicksAfter([&] { form->GetComponent<CanvasGroup>()->SetInteractable(false); }), 0);
}

TEST_F(Pointer, AHandlerMayDestroyItsButtonAndThrow) {
  // The lambda's own references end with it, and a weak pointer is returned. The handler still
  // holds its button, which in turn holds the handler, so the button can expire only if destroying
  // it drops the handler, even while that handler runs.
  const std::weak_ptr button = [&] {
    const auto form = BuildForm();
    const auto button = Named<Button>("Button");
    const auto destroyAndThrow = [form, button] {
      form->DestroyNow();
      throw Error("Out of coins.");
    };
    button->Clicked().Subscribe(destroyAndThrow).Detach();
    return button->weak_from_this();
  }();

  Click(OnButton);
  EXPECT_THAT(log.Lines(), ElementsAre(HasSubstr("Out of coins.")));
  EXPECT_FALSE(EventSystem::SelectedObject());
  EXPECT_TRUE(button.expired());
}

TEST_F(Pointer, ControlsThatWereNeverActiveLetGoOfTheirHandlers) {
  const auto form = Build(R"({"active": false, "components": [{"type": "Button"}, {"type": "InputField"}]})");
  const auto field = form->GetComponent<InputField>();
  const auto button = form->GetComponent<Button>();
  const auto held = std::make_shared<int>();
  button->Clicked().Subscribe([held] {}).Detach();
  field->ValueChanged().Subscribe([held](auto&) {}).Detach();
  field->Submitted().Subscribe([held](auto&) {}).Detach();
  form->DestroyNow();
  // `field` and `button` keep the components alive here, so it must be DestroyNow() that released
  // the three copies of `held`, not a destructor.
  EXPECT_EQ(held.use_count(), 1);
}

TEST_F(Pointer, TypingEditsTheSelectedField) {
  BuildForm();
  const auto field = Named<InputField>("Field");
  std::vector<std::string> notices;
  field->ValueChanged().Subscribe([&](const std::string& text) { notices.push_back(text); }).Detach();
  field->Submitted().Subscribe([&](const std::string& text) { notices.push_back("submit " + text); }).Detach();

  EventSystem::TypeText("before");
  Click(OnField);
  // The field is still empty, so this changes nothing and causes no notice. The text typed before
  // the click went nowhere, as no field was selected.
  EventSystem::PressKey(EditKey::Backspace);
  EXPECT_TRUE(Named<TextGraphic>("Hint")->Enabled());
  EventSystem::TypeText("a你好");
  // Removes one whole character, which is three bytes in UTF-8, and not one byte.
  EventSystem::PressKey(EditKey::Backspace);
  EventSystem::PressKey(EditKey::Enter);
  Click(OnButton);
  EventSystem::TypeText("after");

  EXPECT_THAT(notices, ElementsAre("a你好", "a你", "submit a你"));
  EXPECT_EQ(Named<TextGraphic>("Text")->Text(), "a你");
  EXPECT_FALSE(Named<TextGraphic>("Hint")->Enabled());
}

}  // namespace
}  // namespace Ovra::Testing
