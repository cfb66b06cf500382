/*
 * Draws a backdrop into an off-screen texture and hands that to the display widgets. `Initialize`
 * finds the camera, claims a place in the world and builds the texture, and a later change of the
 * screen size rebuilds it. Widgets and texture may arrive in either order, since `SetDisplays` and
 * a rebuild both show the current texture. On destruction the camera and the widgets let go of the
 * texture before it is released, while the destruction watch gives the place back.
 */
#include "ui/render_texture_backdrop_stage.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "core/game_log.h"
#include "platform/base/immortal.h"
#include "platform/engine/application.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/field_reader.h"
#include "ui/ui_log_tag.h"

namespace Assets::AOTScript::UI {
namespace {

using namespace Ovra;
using Logging::GameLog;

const ComponentTypes<RenderTextureBackdropStage> componentTypes;

auto& takenPlaces = MakeImmortal<std::set<int>>();  // By the stages in the world.

int TakePlace() {
  // The lowest free number: with 0 and 2 taken this gives 1.
  int place = 0;
  while (takenPlaces.contains(place)) ++place;
  takenPlaces.insert(place);
  return place;
}

// The screen's width and height, scaled down together until neither exceeds `cap`.
std::pair<int, int> CappedScreenSize(int cap) {
  // A side reported as 0 counts as 1, so that the texture has a size and its aspect can be
  // computed.
  const int width = std::max(1, Screen::Width());
  const int height = std::max(1, Screen::Height());
  const int longer = std::max(width, height);
  if (longer <= cap) return {width, height};

  // With a cap of 1280, a screen of 2560 x 1440 gives a scale of 0.5 and a result of 1280 x 720.
  // The lower bound of 1 keeps the short side of a very long screen from rounding to 0.
  const float scale = static_cast<float>(cap) / static_cast<float>(longer);
  const auto scaled = [scale](int side) {
    return std::max(1, static_cast<int>(std::lrint(scale * static_cast<float>(side))));  // Halves go to even.
  };
  return {scaled(width), scaled(height)};
}

}  // namespace

RenderTextureBackdropStage::RenderTextureBackdropStage()
    : _placeGivenBack(DestroyToken(), [this] {
        // The exchange empties the index, so a place is erased once at most, and a stage that was
        // never built erases none.
        if (const auto place = std::exchange(_stageInstanceIndex, std::nullopt)) takenPlaces.erase(*place);
      }) {}

void RenderTextureBackdropStage::Initialize() {
  if (_initialized) return;
  if (!_stageCamera) _stageCamera = Owner()->GetComponentInChildren<Camera>();
  // Set before the outcome is known: a stage without a camera stays disabled, and a second call
  // does not try again. It also has to precede the activation below, because `OnCreate` disables a
  // component that is not initialised.
  _initialized = true;

  if (_stageCamera) {
    PlaceHost();
    RebuildRenderTexture();
    Owner()->SetActive(true);
  } else {
    GameLog::LogError(
        UILogTag, "[RenderTextureBackdropStage] 未找到舞台相机：请在内容预制体内放一台相机，或绑定到 _stageCamera。",
        this);
  }
  SetEnabled(static_cast<bool>(_stageCamera));
}

void RenderTextureBackdropStage::SetDisplays(std::vector<Ref<RawImage>> displayImages) {
  _displayImages = std::move(displayImages);
  // With no texture yet the widgets are only kept, and the first rebuild serves them.
  if (_renderTexture) ShowTexture(_renderTexture);
}

void RenderTextureBackdropStage::ReadFields(const FieldReader& fields) {
  fields.Read("_stageCamera", _stageCamera);
  fields.Read("_renderTextureMaxSize", _renderTextureMaxSize);
  fields.Read("_designOrthographicSize", _designOrthographicSize);
  fields.Read("_designAspect", _designAspect);
}

void RenderTextureBackdropStage::OnCreate() {
  if (!_initialized) SetEnabled(false);
}

void RenderTextureBackdropStage::OnAfterUpdate() {
  // Compares the raw screen size, not the capped one. With a cap of 1280, going from 2560 x 1440
  // to 1920 x 1080 rebuilds the texture although it is 1280 x 720 both times.
  if (Screen::Width() != _lastScreenWidth || Screen::Height() != _lastScreenHeight) RebuildRenderTexture();
}

void RenderTextureBackdropStage::OnDestroy() {
  // From here on a rebuild returns at once, so that no texture is made after the last release.
  _released = true;
  Owner()->SetActive(false);
  if (_stageCamera) {
    _stageCamera->SetEnabled(false);
    _stageCamera->SetTargetTexture(nullptr);
  }
  ShowTexture(nullptr);
  ReleaseRenderTexture();
}

void RenderTextureBackdropStage::PlaceHost() {
  const Ref<Transform> host = Owner()->GetTransform();
  _stageInstanceIndex = TakePlace();
  // Place 0 is the origin of the stages itself, and place 2 lies at (120000, 100000, 100000).
  host->SetPosition(StageOrigin + Vector3{StageInstanceStride, 0, 0} * *_stageInstanceIndex);
  host->SetRotation({});
  host->SetLocalScale({1, 1, 1});
  Owner()->MakePersistent();
}

void RenderTextureBackdropStage::RebuildRenderTexture() {
  if (_released) return;
  _lastScreenWidth = Screen::Width();
  _lastScreenHeight = Screen::Height();
  ReleaseRenderTexture();

  const auto [width, height] = CappedScreenSize(std::max(1, _renderTextureMaxSize));
  _renderTexture = MakeObject<RenderTexture>(RenderTextureSettings{.width = width,
                                                                   .height = height,
                                                                   .depthBits = 24,
                                                                   .filter = TextureFilter::Bilinear,
                                                                   .wrap = TextureWrap::Clamp,
                                                                   .antiAliasing = 1,
                                                                   .mipmaps = false});
  _renderTexture->SetName("BackdropStageRT");
  _renderTexture->Create();

  _stageCamera->SetTargetTexture(_renderTexture);
  FrameCamera(static_cast<float>(width) / static_cast<float>(height));
  ShowTexture(_renderTexture);
}

void RenderTextureBackdropStage::ReleaseRenderTexture() {
  // The member is emptied first, so a repeated call finds nothing left to release.
  if (const Ref<RenderTexture> texture = std::exchange(_renderTexture, nullptr)) {
    texture->Release();
    texture->Destroy();
  }
}

void RenderTextureBackdropStage::FrameCamera(float aspect) {
  if (!_stageCamera->Orthographic()) return;
  // A narrower screen sees more of the height, so that the whole design width stays in view.
  const auto positive = [](float value) { return std::max(value, 0.0001F); };
  // For a design size of 32 at 16:9, a 4:3 screen gives a factor of 1.333 and a size of about
  // 42.67. A 21:9 screen keeps 32 and shows more at the sides.
  _stageCamera->SetOrthographicSize(positive(_designOrthographicSize) *
                                    std::max(1.0F, positive(_designAspect) / positive(aspect)));
}

void RenderTextureBackdropStage::ShowTexture(const Ref<RenderTexture>& texture) {
  std::erase_if(_displayImages, [](const Ref<RawImage>& displayImage) { return !displayImage; });  // Destroyed.
  for (const Ref<RawImage>& displayImage : _displayImages) displayImage->SetTexture(texture);
}

}  // namespace Assets::AOTScript::UI
