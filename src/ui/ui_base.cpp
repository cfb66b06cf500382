/*
 * Carries a window from its first set-up through opening and hiding to its destruction, and keeps
 * the gate that lets one close run while others wait for its outcome. `DisposeAndDestroy` is the
 * common end: `OnDestroyWindow` leads there, and so does the destruction watch when the engine
 * destroys the component.
 */
#include "ui/ui_base.h"

#include <utility>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/scope_exit.h"
#include "platform/base/type_name.h"
#include "platform/engine/engine_log.h"

namespace Assets::AOTScript::UI {

using namespace Ovra;

UIBase::UIBase() : _destructionWatch(DestroyToken(), [this] { CleanUpAfterDestruction(); }) {}

void UIBase::OnInit(std::shared_ptr<AssetHandle> handle) {
  _assetHandle = std::move(handle);
  _canvasGroup = Owner()->GetComponent<Ovra::CanvasGroup>();
  _rectTransform = RequireRectangle();
  _rectTransform->SetUpperRightOffset({0, 0});
  _rectTransform->SetLowerLeftOffset({0, 0});
  Owner()->GetTransform()->SetLocalScale({1, 1, 1});
}

Task<> UIBase::OnOpen(std::any /*args*/) {
  _isVisible = true;
  Owner()->SetActive(true);
  co_return;
}

Task<> UIBase::OnClose() {
  Hide();
  co_return;
}

void UIBase::OnDestroyWindow() { DisposeAndDestroy(); }

std::string UIBase::ClassName() const { return FullTypeName(typeid(*this)); }

Ref<RectangleTransform> UIBase::RequireRectangle() const {
  if (const auto rectangle = Owner()->GetComponent<RectangleTransform>()) return rectangle;
  throw NullReferenceError(
      Format("A RectangleTransform was needed on '{}', the root of the window {}.", Name(), ClassName()));
}

bool UIBase::TryBeginCloseTransition() {
  if (IsClosing()) return false;
  _closeCompletionSource.emplace();
  return true;
}

Task<> UIBase::WaitForCloseCompletionAsync() const {
  if (_closeCompletionSource) co_await _closeCompletionSource->GetTask();
}

void UIBase::CompleteCloseTransition() {
  // The gate is emptied before the waiters are told, so one that resumes at once may begin a new
  // close. With no close running this does nothing.
  if (const auto source = std::exchange(_closeCompletionSource, std::nullopt)) source->TrySetResult();
}

void UIBase::FailCloseTransition(const std::exception_ptr& exception) {
  _openings.FailWithClose(exception);
  if (const auto source = std::exchange(_closeCompletionSource, std::nullopt)) source->TrySetError(exception);
}

void UIBase::Hide() {
  _isVisible = false;
  Owner()->SetActive(false);
  // Cleared, not disposed, because a hidden window can be opened again and must still accept
  // subscriptions.
  _disposables.Clear();
  _openings.ClearSubscriptions();
}

void UIBase::DisposeAndDestroy() {
  // Runs on leaving by any path, after the subscriptions have ended. Emptying the handle first
  // lets the destruction watch come through here again without releasing it twice.
  const ScopeExit evenIfASubscriptionThrows([this] {
    if (const auto handle = std::exchange(_assetHandle, nullptr)) handle->Release();
    Owner()->Destroy();
  });
  try {
    _openings.EndAll();
  } catch (...) {
    _disposables.Dispose();
    throw;
  }
  _disposables.Dispose();
}

void UIBase::CleanUpAfterDestruction() noexcept {
  const auto logError = [this](const std::exception_ptr& error) { EngineLog::WriteException(error, this); };
  _isVisible = false;
  // The hook and the subscribers of `_destroyed` are told while the id is still set and before the
  // openings are ended below.
  OnGone();
  _destroyed.RaiseGuarded(logError);
  ClearUIId();
  try {
    DisposeAndDestroy();
  } catch (...) {
    logError(std::current_exception());
  }
  CompleteCloseTransition();  // A close step that waits for the destroyed widgets may never end.
}

}  // namespace Assets::AOTScript::UI
