#pragma once

#include <optional>
#include <vector>

#include "platform/view/camera.h"
#include "platform/view/destruction_watch.h"
#include "platform/view/raw_image.h"

namespace Assets::AOTScript::UI {

// Sits on the root of the backdrop content. It moves the content far from the world's origin, and has the content's
// camera draw into a texture of the screen's shape. Main thread only.
//
// Fields: "_stageCamera" (by default the first one in the content), "_renderTextureMaxSize" (caps the longer side, in
// pixels), "_designOrthographicSize" and "_designAspect" (the view that the content was framed for).
class RenderTextureBackdropStage final : public Ovra::Component {
 public:
  static constexpr bool OnePerObject = true;

  RenderTextureBackdropStage();

  // Builds the stage, once. The component is enabled afterwards exactly if that succeeded.
  void Initialize();

  // The widgets that get the texture, now and whenever it is rebuilt. One that is left out keeps what it shows.
  void SetDisplays(std::vector<Ovra::Ref<Ovra::RawImage>> displayImages);

  // The one widget that gets it, or none.
  void SetDisplay(const Ovra::Ref<Ovra::RawImage>& displayImage) {
    SetDisplays(displayImage ? std::vector{displayImage} : std::vector<Ovra::Ref<Ovra::RawImage>>());
  }

 private:
  // Each stage in the world has a place of its own, so that none sees one that is on its way out. A stage gives its
  // place back once it is destroyed, so that the places stay few and near the origin, where floats are fine enough.
  static constexpr Ovra::Vector3 StageOrigin{100000, 100000, 100000};
  static constexpr float StageInstanceStride = 10000;

  void ReadFields(const Ovra::FieldReader& fields) override;
  void OnCreate() override;
  void OnAfterUpdate() override;
  void OnDestroy() override;

  void PlaceHost();
  void RebuildRenderTexture();
  void ReleaseRenderTexture();
  void FrameCamera(float aspect);
  void ShowTexture(const Ovra::Ref<Ovra::RenderTexture>& texture);

  Ovra::Ref<Ovra::Camera> _stageCamera;
  std::vector<Ovra::Ref<Ovra::RawImage>> _displayImages;
  int _renderTextureMaxSize = 1280;
  float _designOrthographicSize = 32;
  float _designAspect = 16.0F / 9.0F;
  Ovra::Ref<Ovra::RenderTexture> _renderTexture;
  int _lastScreenWidth = 0;
  int _lastScreenHeight = 0;
  bool _released = false;
  bool _initialized = false;
  std::optional<int> _stageInstanceIndex;  // Its place, from its building until its destruction.
  Ovra::DestructionWatch _placeGivenBack;
};

}  // namespace Assets::AOTScript::UI
