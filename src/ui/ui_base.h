#pragma once

#include <any>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/completion_source.h"
#include "platform/async/event.h"
#include "platform/packages/asset_handle.h"
#include "platform/view/canvas_group.h"
#include "platform/view/destruction_watch.h"
#include "platform/view/rectangle_transform.h"
#include "ui/window_opening.h"

namespace Assets::AOTScript::UI {

template <class TVM, class TResult>
class UIPopupBase;

class IUIOpenLifecycle {
 public:
  virtual ~IUIOpenLifecycle() = default;
  virtual Ovra::Task<> OnOpen(std::any args) = 0;
};

class IUICloseLifecycle {
 public:
  virtual ~IUICloseLifecycle() = default;
  virtual Ovra::Task<> OnClose() = 0;
};

// The life cycle that all windows share. Derive from `UIWindow<TVM>`. Main thread only.
//
// An override of one of the four window steps calls the step it overrides. The engine's steps, `OnDestroy` among them,
// are the derived class's own: the framework uses none. A window whose object is destroyed by other means gives up its
// view model, subscriptions and handle without any of the window steps.
class UIBase : public Ovra::Component, public IUIOpenLifecycle, public IUICloseLifecycle {
 public:
  using RequiredComponent = Ovra::CanvasGroup;

  // Such as "Login_7": new with every opening, and empty once the window is released.
  const std::string& UIId() const { return _uiId; }

  // From `OnInit` on. Inside a window the first hides its type, so write `Ovra::CanvasGroup` for that.
  const Ovra::Ref<Ovra::CanvasGroup>& CanvasGroup() const { return _canvasGroup; }
  const Ovra::Ref<Ovra::RectangleTransform>& RectTransform() const { return _rectTransform; }

  bool IsVisible() const { return _isVisible; }

  // Once, in its layer: takes over the handle of the window's asset, and fits the window to its anchors.
  virtual void OnInit(std::shared_ptr<Ovra::AssetHandle> handle);

  // Every opening: shows the window.
  Ovra::Task<> OnOpen(std::any args) override;

  // Every close of a visible window: hides it and clears the subscriptions of its openings.
  Ovra::Task<> OnClose() override;

  // After the close of a window that is not kept: ends its openings, disposes the handle and destroys the object.
  virtual void OnDestroyWindow();

 protected:
  UIBase();

  // The subscriptions of the latest opening of the window, which end with it (see `WindowOpening`). Until then the
  // widgets still serve it, and after that what is added ends at once. Before the first opening, those of the window,
  // which its close clears and its destruction ends.
  Ovra::CompositeDisposable& Disposables() {
    const std::shared_ptr<WindowOpening>& latest = _openings.Latest();
    return latest ? latest->Disposables() : _disposables;
  }

 private:
  friend class UIManager;
  friend class ViewModelFactory;
  friend class WindowManager;
  template <class>
  friend class UIWindow;
  template <class, class>
  friend class UIPopupBase;

  virtual void OnReleasedAfterClose() {}
  virtual void OnCloseFailed(const std::exception_ptr& /*exception*/) {}

  // The engine is destroying this component, for whatever reason, before its openings end.
  virtual void OnGone() {}

  std::string ClassName() const;
  Ovra::Ref<Ovra::RectangleTransform> RequireRectangle() const;
  void SetUIId(std::string uiId) { _uiId = std::move(uiId); }
  void ClearUIId() { _uiId.clear(); }

  // Destroyed, or to be destroyed at the end of the frame.
  bool IsGone() const { return AwaitsDestruction() || Owner()->AwaitsDestruction(); }

  // The close gate: one close runs, and the others share its outcome.
  bool IsClosing() const { return _closeCompletionSource.has_value(); }
  bool TryBeginCloseTransition();
  Ovra::Task<> WaitForCloseCompletionAsync() const;
  void CompleteCloseTransition();
  // Fails the openings whose callers wait for the close, as a popup's do, then the closes that share this one.
  void FailCloseTransition(const std::exception_ptr& exception);

  // Those that have not ended, and the latest, which its steps and the popup's answers read.
  WindowOpenings& Openings() { return _openings; }
  const WindowOpenings& Openings() const { return _openings; }

  void Hide();
  void DisposeAndDestroy();
  void CleanUpAfterDestruction() noexcept;

  std::string _uiId;
  Ovra::Ref<Ovra::CanvasGroup> _canvasGroup;
  Ovra::Ref<Ovra::RectangleTransform> _rectTransform;
  WindowOpenings _openings{*this};
  Ovra::CompositeDisposable _disposables;  // Until the first opening.
  std::shared_ptr<Ovra::AssetHandle> _assetHandle;
  std::optional<Ovra::CompletionSource<>> _closeCompletionSource;
  bool _isVisible = false;

  Ovra::Event<> _destroyed;
  Ovra::DestructionWatch _destructionWatch;
};

}  // namespace Assets::AOTScript::UI
