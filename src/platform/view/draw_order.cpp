/*
 * Turns the scene into lists of graphics in the order in which they are drawn. ScreenCameras gives
 * the cameras in turn, and GraphicsOf walks down from each root canvas that belongs to one of
 * them. On the way, sorting order, alpha, pointer rules and the enclosing rectangle pass from
 * parent to child by value. No result is kept between calls.
 */
#include "platform/view/draw_order.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "platform/view/canvas.h"
#include "platform/view/canvas_group.h"

namespace Ovra {
namespace {

template <class T>
Ref<T> Running(const SceneObject& object) {
  const Ref<T> component = object.GetComponent<T>();
  return component && component->IsRunning() ? component : nullptr;
}

// Walks the canvases of one camera.
class GraphicCollector {
 public:
  explicit GraphicCollector(Ref<Camera> camera) : _camera(std::move(camera)) {}

  // Parents before children, siblings in order: within one sorting order, later graphics draw above earlier ones.
  void AddRoot(const Canvas& root) {
    // Depth first, with a stack instead of recursion. Each entry has its own copy of what its
    // parent hands down, so siblings do not affect one another.
    std::vector<std::pair<const SceneObject*, Inherited>> pending{{root.Owner().Get(), {}}};  // The next last.
    while (!pending.empty()) {
      auto [object, state] = std::move(pending.back());
      pending.pop_back();
      if (!Visit(*object, state)) continue;
      const std::vector<Ref<Transform>> children = object->GetTransform()->Children();
      // Pushed in reverse, because the last entry is taken first. With children A and B, and A1
      // below A, the visits go A, A1, B.
      for (auto child = children.rbegin(); child != children.rend(); ++child) {
        pending.emplace_back((*child)->Owner().Get(), state);
      }
    }
  }

  std::vector<ShownGraphic> Sorted() const {
    std::vector<ShownGraphic> graphics;
    for (const auto& [order, shown] : _found) graphics.push_back(shown);
    return graphics;
  }

 private:
  // What an object takes over from those above it.
  struct Inherited {
    int sortingOrder = 0;
    bool culled = false;
    bool hasRaycaster = false;
    bool groupsAreTargets = true;
    float alpha = 1;
    RectangleTransform::Placement outer;  // Of the nearest rectangle above, so that each is placed in one step.
  };

  // Takes in one object and makes `state` what its children inherit. False if they are not shown.
  bool Visit(const SceneObject& object, Inherited& state) {
    if (!object.ActiveSelf() || object.AwaitsDestruction()) return false;
    if (const Ref<Canvas> canvas = object.GetComponent<Canvas>()) {
      // A canvas that is not running hides all below it, while a group that is not running is
      // merely passed over.
      if (!canvas->IsRunning()) return false;
      Enter(*canvas, state);
    }
    if (const Ref<CanvasGroup> group = Running<CanvasGroup>(object)) {
      // Alphas multiply, so 0.5 within 0.5 gives 0.25. The switch is combined by "and", so an
      // inner group cannot undo an outer one.
      state.alpha *= group->Alpha();
      state.groupsAreTargets &= group->RaycastTarget();
    }
    if (const Ref<RectangleTransform> rectangle = object.GetComponent<RectangleTransform>()) {
      // Placed even when culled, since a canvas further down may be seen and needs the rectangle
      // around it.
      state.outer = rectangle->PlaceIn(state.outer);
      if (!state.culled) AddGraphic(object, state.outer, state);
    }
    return true;
  }

  void Enter(const Canvas& canvas, Inherited& state) const {
    const SceneObject& object = *canvas.Owner();
    // A canvas that sets its own order needs its own raycaster. Other nested canvases keep both
    // from above.
    if (canvas.OverrideSorting() || canvas.IsRoot()) {
      state.sortingOrder = canvas.SortingOrder();
      state.hasRaycaster = false;
    }
    if (Running<GraphicRaycaster>(object)) state.hasRaycaster = true;
    // Set afresh, not combined with the value from above, so a canvas that the camera sees is
    // shown even inside one that it does not see.
    state.culled = _camera && !_camera->Sees(object);
  }

  void AddGraphic(const SceneObject& object, const RectangleTransform::Placement& place, const Inherited& state) {
    const Ref<Graphic> graphic = Running<Graphic>(object);
    if (!graphic) return;
    const bool isTarget = state.hasRaycaster && state.groupsAreTargets && graphic->RaycastTarget();
    if (place.HasArea()) _found.insert({state.sortingOrder, {graphic, place, state.alpha, isTarget}});
  }

  Ref<Camera> _camera;
  std::multimap<int, ShownGraphic> _found;  // By sorting order, and within one as they were found.
};

}  // namespace

std::vector<Ref<Camera>> BaseCameras() {
  std::vector<Ref<Camera>> running = SceneObject::FindComponents<Camera>();
  std::erase_if(running, [](const Ref<Camera>& camera) { return !camera->IsRunning(); });

  std::vector<Ref<Camera>> bases;
  for (const Ref<Camera>& camera : running) {
    const auto stacksIt = [&](const Ref<Camera>& other) {
      return other != camera && std::ranges::count(other->Stack(), camera) > 0;
    };
    if (std::ranges::any_of(running, stacksIt)) continue;
    // Goes behind those of equal order, so ties stay as found.
    bases.insert(std::ranges::upper_bound(bases, camera->Order(), {}, &Camera::Order), camera);
  }
  return bases;
}

std::vector<Ref<Camera>> WithStack(const Ref<Camera>& base) {
  std::vector cameras{base};
  for (const Ref<Camera>& stacked : base->Stack()) {
    // One level deep: the stacks of stacked cameras are not followed. The base is skipped so that
    // it does not come twice.
    if (stacked && stacked->IsRunning() && stacked != base) cameras.push_back(stacked);
  }
  return cameras;
}

std::vector<Ref<Camera>> ScreenCameras() {
  std::vector<Ref<Camera>> cameras;
  for (const Ref<Camera>& base : BaseCameras()) {
    if (!base->TargetTexture()) std::ranges::copy(WithStack(base), std::back_inserter(cameras));
  }
  cameras.emplace_back(nullptr);
  return cameras;
}

std::vector<ShownGraphic> GraphicsOf(const Ref<Camera>& camera) {
  GraphicCollector collector(camera);
  for (const Ref<Canvas>& canvas : SceneObject::FindComponents<Canvas>()) {
    const bool belongs = camera ? canvas->RenderCamera() == camera : !canvas->RenderCamera();
    // Nested canvases are reached by the walk from their root, so starting at them too would list
    // their graphics twice.
    if (belongs && canvas->IsRoot()) collector.AddRoot(*canvas);
  }
  return collector.Sorted();
}

}  // namespace Ovra
