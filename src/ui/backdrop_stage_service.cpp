/*
 * Creates the shared backdrop on demand and connects it to the displays that ask for it.
 * `EnsureVisibleAsync` attaches at once if the stage is ready, waits if another caller is creating
 * it, and otherwise loads and builds it. The state is global and unlocked, but it can change
 * across every wait, so a version number tells a creation whether `Release` ran in the meantime.
 */
#include "ui/backdrop_stage_service.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "assets/asset_package_manager.h"
#include "core/game_log.h"
#include "core/package_launch_settings.h"
#include "platform/async/completion_source.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/engine/application.h"
#include "platform/engine/object_template.h"
#include "ui/render_texture_backdrop_stage.h"
#include "ui/ui_log_tag.h"

namespace Assets::AOTScript::UI {
namespace {

using namespace Ovra;
using Logging::GameLog;

constexpr std::string_view ContentLocation = Asset::PackageLaunchSettings::SharedBackdropContentLocation;
constexpr std::string_view ContentPackage = Asset::PackageLaunchSettings::SharedBackdropContentPackageName;

auto& _stageHost = MakeImmortal<Ref<SceneObject>>();
auto& _stage = MakeImmortal<Ref<RenderTextureBackdropStage>>();
auto& _displays = MakeImmortal<std::vector<Ref<RawImage>>>();  // Every one that shows the stage, until it is detached.
auto& _contentHandle = MakeImmortal<std::shared_ptr<AssetHandle>>();
bool _contentReady = false;
bool _failureLogged = false;
// Holds a value just while a creation runs; later callers wait on it instead of starting a second
// one.
auto& _creationGate = MakeImmortal<std::optional<CompletionSource<bool>>>();
// Raised by `Release`, so that a creation begun before it can tell that its result is no longer
// wanted.
int _lifecycleVersion = 0;

// Only the first of a run of failures is an error.
void LogFailure(std::string_view message) {
  if (Application::IsQuitting()) return;  // Quitting cut the work short, and no request will follow.
  const std::string line = Format("[BackdropStageService] {}（后续再次请求会重试）", message);
  // The exchange yields the old flag: false for the first failure, which logs an error, and true
  // for those after it.
  std::exchange(_failureLogged, true) ? GameLog::LogWarning(UILogTag, line) : GameLog::LogError(UILogTag, line);
}

// `BuildStage` sets the host before the stage, and `DiscardStage` clears the stage first, so a
// stage implies a host to ask.
bool HasStage() { return _stage && !_stage->AwaitsDestruction() && !_stageHost->AwaitsDestruction(); }

void ReleaseContentHandle() {
  // The variable is cleared before the release, so code that runs inside it finds no handle to
  // release twice.
  if (const auto handle = std::exchange(_contentHandle, nullptr)) handle->Release();
}

void DiscardStage() {
  if (const auto stage = std::exchange(_stage, nullptr)) stage->SetDisplay(nullptr);
  if (const auto host = std::exchange(_stageHost, nullptr)) host->Destroy();
  ReleaseContentHandle();  // Last: a creation that waits for it ends inside this call, and its callers may ask again.
}

void AttachDisplay(const Ref<RawImage>& display) {
  // Callers that waited for another's creation come here whatever its outcome, so this check also
  // reports a failed creation to them.
  if (!HasStage() || !display) return LogFailure("舞台不可用，无法把渲染纹理接到界面显示控件上。");
  // Drops displays that are gone and an earlier entry of this one, so that none is listed twice.
  std::erase_if(_displays, [&display](const Ref<RawImage>& shown) { return !shown || shown == display; });
  _displays.push_back(display);
  // The backdrop must not catch input meant for the widgets.
  display->SetRaycastTarget(false);
  _stage->SetDisplays(_displays);
  display->Owner()->SetActive(true);
}

bool BuildStage(const Ref<SceneObject>& contentInstance) {
  // Stored first, so that a failure in any later step still leaves `DiscardStage` an object to
  // destroy.
  _stageHost = contentInstance;
  contentInstance->GetTransform()->SetParent(nullptr);
  auto stage = contentInstance->GetComponent<RenderTextureBackdropStage>();
  if (!stage) {
    GameLog::LogWarning(UILogTag,
                        "[BackdropStageService] 背景内容预制体上没有 RenderTextureBackdropStage 组件，已由服务补挂。"
                        "建议在预制体上挂好该组件，与相机、内容一起维护。",
                        contentInstance.Get());
    stage = contentInstance->AddComponent<RenderTextureBackdropStage>();
  }
  _stage = stage;
  stage->Initialize();
  // The component's enabled state after `Initialize` is the verdict on its wiring; false makes the
  // caller tear everything down.
  return stage->Enabled();
}

bool FailLoad(std::string_view message) {
  LogFailure(message);
  ReleaseContentHandle();
  return false;
}

Task<bool> CreateStageAsync() {
  const auto handle = AssetPackageManager::Instance().LoadAssetAsync<ObjectTemplate>(ContentLocation, ContentPackage);
  if (!handle) {
    co_return FailLoad(
        Format("背景内容句柄创建失败：{}（包：{}）。请确认该包已初始化。", ContentLocation, ContentPackage));
  }
  // Shared before the wait, so that `Release` can let go of a load in progress; the local copy
  // keeps the handle usable here.
  _contentHandle = handle;
  try {
    co_await handle->Completion();
  } catch (...) {
    co_return FailLoad(Format("背景内容加载异常：{}，{}", ContentLocation, FullTextOf(std::current_exception())));
  }
  if (!handle->Succeeded()) {
    co_return FailLoad(Format("背景内容加载失败：{}，错误：{}", ContentLocation, handle->ErrorText()));
  }
  const Ref<SceneObject> instance = handle->Instantiate();
  if (!instance) co_return FailLoad(Format("背景内容实例化失败：{}", ContentLocation));

  instance->SetActive(false);
  if (!BuildStage(instance)) {
    BackdropStageService::Release();
    LogFailure("创建共享背景舞台失败：舞台接线未通过校验。");
    co_return false;
  }
  // Ends the run of failures, so the next one is an error again.
  _failureLogged = false;
  co_return true;
}

// Never fails, and leaves nothing behind unless it answers true.
Task<bool> TryCreateStageAsync() {
  const int lifecycleVersion = _lifecycleVersion;
  try {
    if (!co_await CreateStageAsync()) co_return false;
    // If the version was 3 at the start and a `Release` made it 4, the finished stage is discarded
    // and the answer is false.
    if (lifecycleVersion == _lifecycleVersion) co_return true;
    BackdropStageService::Release();
  } catch (...) {
    LogFailure(Format("创建共享背景舞台异常：{}", FullTextOf(std::current_exception())));
    DiscardStage();
  }
  co_return false;
}

}  // namespace

Task<> BackdropStageService::EnsureVisibleAsync(Ref<RawImage> display, std::stop_token cancellationToken) {
  if (!display) co_return LogFailure("界面未绑定背景显示控件（RawImage），无法显示共享背景。");
  display->Owner()->SetActive(false);

  if (_contentReady && HasStage()) co_return AttachDisplay(display);
  // The flag may be left over from a stage that was destroyed elsewhere.
  _contentReady = false;
  if (_creationGate) {
    co_await WithCancellation(_creationGate->GetTask(), cancellationToken);
    co_return AttachDisplay(display);
  }

  DiscardStage();  // What is left of one that was destroyed by other means.
  _creationGate.emplace();
  const bool success = co_await TryCreateStageAsync();
  _contentReady = success;
  // The gate is emptied before the waiters are told, so one that asks again at once can start a
  // new creation. The ready flag is set before that, so they see the outcome.
  std::exchange(_creationGate, std::nullopt)->TrySetResult(success);
  // A failure has been logged already, and attaching would log it again.
  if (success) AttachDisplay(display);
}

void BackdropStageService::DetachDisplay(Ref<RawImage> display) {
  // The list is updated first, even for a display that no longer exists; only a living one needs
  // the steps below.
  if (std::erase(_displays, display) > 0 && _stage) _stage->SetDisplays(_displays);
  if (!display) return;
  display->SetTexture(nullptr);
  display->Owner()->SetActive(false);
}

void BackdropStageService::Release() {
  _contentReady = false;
  _failureLogged = false;
  // Raised before the stage is discarded, because that can resume a waiting creation, which must
  // see the new version.
  ++_lifecycleVersion;
  // The list is emptied before the loop, so `DetachDisplay` neither changes it during the walk nor
  // updates the stage for each display.
  for (const Ref<RawImage>& display : std::exchange(_displays, {})) DetachDisplay(display);
  DiscardStage();
}

}  // namespace Assets::AOTScript::UI
