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

  // The subscriptions of the latest opening of the window. They end with it: when the window is released, or once a
  // later opening has bound its own. Until then the widgets still serve it, and after that what is added ends at once.
  Ovra::CompositeDisposable& Disposables() { return _opening->Disposables(); }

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
  void FailCloseTransition(const std::exception_ptr& exception);

  // Openings begin in the order that the manager asks for them, and each comes to hold the screen when its view model
  // is bound or, failing that, its open step ends well. That ends the ones before it. False if it has ended or failed.
  const std::vector<std::shared_ptr<WindowOpening>>& Openings() const { return _openings; }
  void BeginOpening(std::shared_ptr<WindowOpening> opening);
  bool HoldTheScreen(WindowOpening& opening);
  void EndOpenings();
  // Ends each, and throws the first error.
  static void EndAll(const std::vector<std::shared_ptr<WindowOpening>>& openings);

  void Hide();
  void DisposeAndDestroy();
  void CleanUpAfterDestruction() noexcept;

  std::string _uiId;
  Ovra::Ref<Ovra::CanvasGroup> _canvasGroup;
  Ovra::Ref<Ovra::RectangleTransform> _rectTransform;
  std::shared_ptr<WindowOpening> _opening = std::make_shared<WindowOpening>(nullptr);  // The latest.
  std::vector<std::shared_ptr<WindowOpening>> _openings{_opening};                     // Not ended, oldest first.
  std::shared_ptr<Ovra::AssetHandle> _assetHandle;
  std::optional<Ovra::CompletionSource<>> _closeCompletionSource;
  bool _isVisible = false;

  Ovra::Event<> _destroyed;
  Ovra::DestructionWatch _destructionWatch;
};

}  // namespace Assets::AOTScript::UI
