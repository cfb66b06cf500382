#pragma once

#include <utility>

#include "platform/view/camera.h"
#include "platform/view/rectangle_transform.h"

namespace Ovra {

// Shows the graphics on and below its object: parents first, then siblings in order. A canvas inside another takes its
// turn among those, unless it overrides the sorting. A disabled canvas hides all that is below it.
//
// Fields: "sortingOrder", "overrideSorting", "renderCamera".
class Canvas final : public Component {
 public:
  using RequiredComponent = RectangleTransform;
  static constexpr bool OnePerObject = true;

  // Whether no canvas is above it.
  bool IsRoot() const { return !Owner()->GetComponentAbove<Canvas>(); }

  // A higher order draws above a lower one. It counts on a root and on a canvas that overrides the sorting.
  int SortingOrder() const { return _sortingOrder; }
  void SetSortingOrder(int order) { _sortingOrder = order; }
  bool OverrideSorting() const { return _overrideSorting; }
  void SetOverrideSorting(bool overrides) { _overrideSorting = overrides; }

  // The camera that draws a root and the canvases inside it, each if its culling mask has that canvas's layer. Without
  // one they are drawn above all cameras.
  const Ref<Camera>& RenderCamera() const { return _renderCamera; }
  void SetRenderCamera(Ref<Camera> camera) { _renderCamera = std::move(camera); }

 private:
  void ReadFields(const FieldReader& fields) override;

  int _sortingOrder = 0;
  bool _overrideSorting = false;
  Ref<Camera> _renderCamera;
};

// Lets the pointer hit the graphics of the canvas on its object. A canvas that overrides the sorting needs its own.
class GraphicRaycaster final : public Component {
 public:
  using RequiredComponent = Canvas;
  static constexpr bool OnePerObject = true;
};

}  // namespace Ovra
