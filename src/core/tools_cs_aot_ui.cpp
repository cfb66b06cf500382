/*
 * Helpers for the user interface: graying and colouring graphics, finding where a world position
 * lies on a canvas, and asking what is under the pointer. The position methods share one path: the
 * camera gives a viewport point, which is scaled by a canvas size and, for some, moved so that the
 * canvas centre is the origin. The gray material is the only state kept here, loaded at first
 * need.
 */
#include <algorithm>
#include <array>

#include "core/tools_cs_aot.h"
#include "platform/base/format.h"
#include "platform/engine/resources.h"
#include "platform/view/camera.h"
#include "platform/view/canvas.h"
#include "platform/view/html_color.h"
#include "platform/view/image.h"
#include "platform/view/text_effect.h"
#include "platform/view/text_graphic.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

Ref<Material> s_ImageGrayMaterial;

Ref<Material> GetImageGrayMaterial() {
  // A load that gives nothing is not remembered, so the next call tries again.
  if (!s_ImageGrayMaterial) s_ImageGrayMaterial = Resources::Load<Material>("ImageGray");
  return s_ImageGrayMaterial;
}

// A text that doesn't parse gives the default `Color` instead of an error.
Color ParseColor(std::string_view text) { return ParseHtmlColor(text).value_or(Color{}); }

Vector2 CanvasSizeOf(const Ref<SceneObject>& object) {
  return object.Live().GetComponent<Canvas>()->Owner()->GetComponent<RectangleTransform>()->SizeDelta();
}

// Where `camera` shows a world position in a view of that size, from its lower left.
Vector2 FromCorner(const Camera& camera, Vector3 worldPosition, Vector2 size) {
  // Viewport (0.25, 0.5) on a canvas of 1920 by 1080 gives (480, 540); `FromCentre` then makes it
  // (-480, 0). The viewport's z is dropped, so the result says nothing of depth.
  const Vector3 viewport = camera.ViewportPointOf(worldPosition);
  return {static_cast<float>(viewport.x * size.x), static_cast<float>(viewport.y * size.y)};
}

Vector2 FromCentre(const Camera& camera, Vector3 worldPosition, Vector2 size) {
  return FromCorner(camera, worldPosition, size) - Vector2{size.x / 2, size.y / 2};
}

}  // namespace

// Going back from gray sets a null material and, on text, enables both effects, whatever they were
// before the graying. Text has its material set at every call, other graphics only when it
// differs.
void ToolsCSAOT::SetGraphicGray(const Ref<Graphic>& graph, bool isGray) {
  Graphic& graphic = graph.Live();
  const bool isText{graph.As<TextGraphic>()};
  if (isText) {
    if (const auto shadow = graphic.Owner()->GetComponent<TextShadow>()) shadow->SetEnabled(!isGray);
    if (const auto outline = graphic.Owner()->GetComponent<TextOutline>()) outline->SetEnabled(!isGray);
  }
  const Ref<Material> wanted = isGray ? GetImageGrayMaterial() : nullptr;
  if (isText || graphic.GetMaterial() != wanted) graphic.SetMaterial(wanted);
}

void ToolsCSAOT::SetImageColorHex(const Ref<Image>& img, std::string_view color) {
  img.Live().SetColor(ParseColor(color));
}

void ToolsCSAOT::SetTextColorHex(const Ref<TextGraphic>& img, std::string_view color) {
  img.Live().SetColor(ParseColor(color));
}

// Takes the digits without their mark: "FF0000" is parsed as "#FF0000". The two setters above pass
// their text on unchanged.
Color ToolsCSAOT::HexToColor(std::string_view color) { return ParseColor(Format("#{}", color)); }

Vector2 ToolsCSAOT::WorldToUIPoint(const Ref<Camera>& camera, Vector3 origPos, const Ref<SceneObject>& can_obj) {
  return FromCentre(camera.Live(), origPos, CanvasSizeOf(can_obj));
}

Vector2 ToolsCSAOT::WorldToUIPoint2(const Ref<Camera>& camera, const Ref<Camera>& uiCamera, Vector3 origPos,
                                    const Ref<SceneObject>& can_obj) {
  Vector2 size = CanvasSizeOf(can_obj);
  // Scales the canvas height by the ratio of the cameras' pixel heights: 540 against 1080 turns a
  // height of 1080 into 540. The width stays.
  size.y *= static_cast<float>(camera.Live().PixelHeight()) / static_cast<float>(uiCamera.Live().PixelHeight());
  return FromCentre(*camera, origPos, size);
}

// Measured from the lower left corner, unlike the two methods above, which measure from the
// centre.
Vector2 ToolsCSAOT::WorldToCanvasPosition(const Ref<RectangleTransform>& canvasRectTransform, const Ref<Camera>& camera,
                                          Vector3 worldPosition) {
  return FromCorner(camera.Live(), worldPosition, canvasRectTransform.Live().Size());
}

std::vector<RaycastResult> ToolsCSAOT::GetPointerOverUIObject() {
  return EventSystem::Raycast(EventSystem::PointerPosition());
}

bool ToolsCSAOT::IsPointerOverUIObject() { return !GetPointerOverUIObject().empty(); }

bool ToolsCSAOT::IsPointerOverUIObjects() {
  // As the game names them.
  constexpr std::array<std::string_view, 3> JoystickParts{"Joystick", "Thumb", "fuck"};
  std::vector<std::string_view> names;
  for (const RaycastResult& hit : GetPointerOverUIObject()) names.emplace_back(hit.object->Name());
  // The order of the hits doesn't matter, but their number does: one further object besides the
  // three parts makes the result true.
  return !std::ranges::is_permutation(names, JoystickParts);
}

Ref<SceneObject> ToolsCSAOT::GetCurrentSelectedObject() { return EventSystem::SelectedObject(); }

}  // namespace Assets::AOTScript
