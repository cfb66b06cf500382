#pragma once

#include <exception>
#include <utility>

#include "platform/async/disposable.h"
#include "ui/view_model_base.h"

namespace Assets::AOTScript::UI {

// One opening of a window, which the manager's open call begins: its view model, the subscriptions that serve it and,
// for a popup, the wait of its caller. It ends once, when its window is released or destroyed, or when a later opening
// comes to hold the screen, and what is added to it after that ends at once. Main thread only.
class WindowOpening {
 public:
  explicit WindowOpening(Ovra::Ref<MVVM::ViewModelBase> viewModel) : _viewModel(std::move(viewModel)) {}
  WindowOpening(const WindowOpening&) = delete;
  WindowOpening& operator=(const WindowOpening&) = delete;
  virtual ~WindowOpening() = default;

  // Nothing once it has ended.
  const Ovra::Ref<MVVM::ViewModelBase>& ViewModel() const { return _viewModel; }
  Ovra::CompositeDisposable& Disposables() { return _disposables; }

  bool HasEnded() const { return _hasEnded; }

  // From when the window first bound its view model, or its open step ended well, until it ends or fails. One that
  // has failed never comes to hold it.
  bool HoldsTheScreen() const { return _holdsTheScreen; }

  // Its view model, its subscriptions and then its caller's wait. The view model is disposed at once and destroyed at
  // the end of the frame: one of its methods may be what ended the opening.
  void End();

  // Its caller's wait fails; the rest lasts until it ends.
  void Fail(const std::exception_ptr& error);

 private:
  friend class UIBase;

  virtual void EndWait() {}
  virtual void FailWait(const std::exception_ptr& /*error*/) {}

  Ovra::Ref<MVVM::ViewModelBase> _viewModel;
  Ovra::CompositeDisposable _disposables;
  bool _holdsTheScreen = false;
  bool _hasFailed = false;
  bool _hasEnded = false;
};

}  // namespace Assets::AOTScript::UI
