/*
 * Walks the cameras and turns what each one sees into coloured polygons for the painter. Cameras
 * with a target texture go first, so that the frame can show this frame's pictures. For each
 * camera of a stack the world comes before its canvases, and later paint covers earlier paint.
 * Positions become fractions of the view and then dots of whatever target the painter has begun,
 * so a Begin call must precede any drawing.
 */
#include "platform/display/frame_renderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/engine/application.h"
#include "platform/view/draw_order.h"
#include "platform/view/world_graphic.h"

namespace Ovra {
namespace {

// By sorting order, and then from far to near.
auto WorldGraphicsOf(const Camera& camera) {
  // Keys sort upwards, so the distance is negated: -10 comes before -5, and the farther graphic is
  // painted first. Equal keys keep the order in which they were found.
  std::multimap<std::pair<int, double>, Ref<WorldGraphic>> graphics;
  const Pose view = camera.ViewPose();
  for (const Ref<WorldGraphic>& graphic : SceneObject::FindComponents<WorldGraphic>()) {
    if (!graphic->IsRunning() || !camera.Sees(*graphic->Owner())) continue;
    const double distance = view.ToInner(graphic->Owner()->GetTransform()->Position()).z;
    // A distance that is not a number would break the ordering of the map.
    if (std::isfinite(distance)) graphics.insert({{graphic->SortingOrder(), -distance}, graphic});
  }
  return graphics;
}

}  // namespace

void FrameRenderer::Draw() {
  _text.Sweep();
  _painter.Sweep();

  const std::vector<Ref<Camera>> cameras = BaseCameras();
  for (const Ref<Camera>& camera : cameras) {
    if (!camera->TargetTexture() || !camera->TargetTexture()->IsCreated()) continue;
    _painter.BeginTexture(camera->TargetTexture(), camera->Background());
    DrawStack(camera);
  }

  // A screen without width or height still gets a target of one dot.
  _painter.BeginFrame(std::max(1, Screen::Width()), std::max(1, Screen::Height()));
  for (const Ref<Camera>& camera : cameras) {
    if (camera->TargetTexture()) continue;
    // The background is painted as a quad rather than by clearing, so that a translucent one lets
    // the cameras before it show through.
    _painter.Fill(MakeQuad(camera->Background(), [this](Vector2 corner) { return ToDots(corner.x, corner.y); }));
    DrawStack(camera);
  }
  // These come last and so lie over everything that the cameras painted.
  DrawCanvases(nullptr);
}

void FrameRenderer::DrawStack(const Ref<Camera>& base) {
  for (const Ref<Camera>& camera : WithStack(base)) {
    DrawWorld(*camera);
    DrawCanvases(camera);
  }
}

void FrameRenderer::DrawWorld(const Camera& camera) {
  for (const auto& [order, graphic] : WorldGraphicsOf(camera)) {
    for (const WorldGraphic::Quad& quad : graphic->QuadsSeenFrom(camera.ViewPose())) {
      Polygon polygon;
      for (std::size_t i = 0; i < quad.size(); ++i) {
        polygon.push_back({quad[i].position, quad[i].color, QuadCorners[i]});
      }
      polygon = Clip(polygon, &Vector3::z, camera.NearPlane(), camera.FarPlane());
      for (Vertex& vertex : polygon) {
        const Vector3 point = camera.Project(vertex.position);
        vertex.position = ToDots(point.x, point.y);
      }
      _painter.Fill(std::move(polygon), graphic->GetTexture(), graphic->GetMaterial());
    }
  }
}

void FrameRenderer::DrawCanvases(const Ref<Camera>& camera) {
  for (const ShownGraphic& shown : GraphicsOf(camera)) {
    Color color = shown.graphic->GetColor();
    color.a *= shown.alpha;
    const Polygon area = MakeQuad(color, [&](Vector2 corner) {
      const Vector2 point = shown.place.ToScreen(corner);
      // Going through fractions fits a canvas to any target: on a screen 800 wide, x = 200 is
      // 0.25, which is dot 400 of a target 1600 dots wide.
      return ToDots(static_cast<double>(point.x) / Screen::Width(), static_cast<double>(point.y) / Screen::Height());
    });

    if (const Ref<TextGraphic> text = shown.graphic.As<TextGraphic>()) {
      _text.Draw(_painter, *text, area, shown.place.size);
    } else {
      _painter.Fill(area, shown.graphic->GetTexture(), shown.graphic->GetMaterial());
    }
  }
}

// The size is that of the current target, so results must not be kept across a Begin call.
Vector3 FrameRenderer::ToDots(double x, double y) const {
  const Vector2 size = _painter.Size();
  return {x * size.x, y * size.y, 0};
}

}  // namespace Ovra
