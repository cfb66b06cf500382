#pragma once

#include <any>
#include <exception>
#include <memory>
#include <vector>

#include "platform/async/disposable.h"
#include "platform/async/task.h"
#include "platform/base/scope_exit.h"
#include "ui/view_model_base.h"

namespace Assets::AOTScript::UI {

class UIBase;
class WindowOpenings;

// One opening of a window, which the manager's open call begins: its view model, the subscriptions that serve it and,
// for a popup, the wait of its caller. The window keeps its openings in the order they began.
//
// An opening comes to hold the screen when the window's base open step, after the view model's `OnInitialize`, is
// about to bind the widgets to it, or, if its open step does without the base step, once that step ends well. It ends
// once, and then leaves the window's list, and what is added to it ends at once. It ends when a later opening comes to
// hold the screen, when its window is released or destroyed, or once the close that a popup's answer asked for has
// ended, also if that found no window to close. One whose open step fails, or a subscriber of its notice, hands its
// caller the error at once, and no longer holds the screen; so does one of a popup when a close of the window fails,
// since its caller waits for that close. Main thread only; whoever calls a step holds the window.
class WindowOpening : public std::enable_shared_from_this<WindowOpening> {
 public:
  explicit WindowOpening(Ovra::Ref<MVVM::ViewModelBase> viewModel) : _viewModel(std::move(viewModel)) {}
  WindowOpening(const WindowOpening&) = delete;
  WindowOpening& operator=(const WindowOpening&) = delete;
  virtual ~WindowOpening() = default;

  // Nothing once it has ended.
  const Ovra::Ref<MVVM::ViewModelBase>& ViewModel() const { return _viewModel; }
  Ovra::CompositeDisposable& Disposables() { return _disposables; }

  bool HasEnded() const { return _hasEnded; }
  bool HasFailed() const { return _hasFailed; }
  bool HoldsTheScreen() const { return _holdsTheScreen; }

  // Makes it the latest of the window's openings.
  std::shared_ptr<WindowOpening> Begin(WindowOpenings& openings);

  // Brings the window to the front of its layer and runs its open step, then holds the screen if the step has not. True
  // if it holds it then. Fails as the step does.
  Ovra::Task<bool> ShowAsync(std::any args);

  // Comes to hold the screen, and ends the openings of the window that began before it. False, changing nothing, if it
  // has ended or failed, and false too if ending those has ended it.
  bool HoldTheScreen();

  // Its caller's wait fails, and it no longer holds the screen; the rest lasts until it ends.
  void Fail(const std::exception_ptr& error);

  // Fails as its window's close has, if its caller waits for the close, as a popup's does. Otherwise nothing: the
  // caller has the window, or will once the open step ends.
  void FailWithClose(const std::exception_ptr& error);

  // Leaves the window's list, then ends its view model, its subscriptions and then its caller's wait. The view model is
  // disposed at once and destroyed at the end of the frame: one of its methods may be what ended the opening.
  void End();

 private:
  // Whether its caller waits until the window closes, and not only until it shows.
  virtual bool WaitsForTheClose() const { return false; }
  virtual void EndWait() {}
  virtual void FailWait(const std::exception_ptr& /*error*/) {}

  WindowOpenings* _openings = nullptr;  // Its window's, from its begin.
  Ovra::Ref<MVVM::ViewModelBase> _viewModel;
  Ovra::CompositeDisposable _disposables;
  bool _holdsTheScreen = false;
  bool _hasFailed = false;
  bool _hasEnded = false;
};

// The openings of one window that have not ended, oldest first, and the latest, which may have ended. The window owns
// it. Main thread only.
class WindowOpenings {
 public:
  explicit WindowOpenings(UIBase& window) : _window(window) {}
  WindowOpenings(const WindowOpenings&) = delete;
  WindowOpenings& operator=(const WindowOpenings&) = delete;

  UIBase& Window() const { return _window; }

  const std::shared_ptr<WindowOpening>& Latest() const { return _latest; }
  // The one that the widgets serve: the one that holds the screen or, while none does, the latest that has not failed.
  std::shared_ptr<WindowOpening> Served() const;

  // Whether the open step of one of them runs, which may be the caller. A base open step that finds the latest opening
  // ended stops short inside an open step, the window having been closed since; called directly, outside any open
  // step, it still refuses with "窗口打开前未设置 ViewModel".
  bool StepRuns() const { return _stepsRunning > 0; }
  // Counts an open step for as long as the result lives.
  [[nodiscard]] auto CountStep() {
    ++_stepsRunning;
    return Ovra::ScopeExit([this] { --_stepsRunning; });
  }

  void Keep(std::shared_ptr<WindowOpening> opening);
  void Forget(const WindowOpening& opening);

  // Ends each, and throws the first error: those before `opening`, or all.
  void EndBefore(const WindowOpening& opening);
  void EndAll();

  // Those whose callers wait for the close (see `WindowOpening::FailWithClose`).
  void FailWithClose(const std::exception_ptr& error);
  void ClearSubscriptions();

 private:
  // Ends them, once they have left the list: a waiter that resumes may open the window again.
  static void End(const std::vector<std::shared_ptr<WindowOpening>>& openings);

  UIBase& _window;
  std::vector<std::shared_ptr<WindowOpening>> _openings;
  std::shared_ptr<WindowOpening> _latest;
  int _stepsRunning = 0;
};

}  // namespace Assets::AOTScript::UI
