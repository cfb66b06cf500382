#pragma once

#include <any>
#include <memory>

#include "platform/async/disposable.h"
#include "platform/engine/object.h"
#include "ui/close_request.h"

namespace Assets::AOTScript::UI::MVVM {

// The state of one opening of a window. A derived class has a public default constructor. Main thread only.
//
// The window disposes its view model when it is done with it, and destroys it at the end of that frame. So a view model
// may close or reopen its window from any of its methods. From the dispose on, a close request throws
// NullReferenceError; `DestroyToken()` comes only at the end of the frame.
class ViewModelBase : public Ovra::Object, public ICloseRequestSender {
 public:
  // Nothing once the view model is disposed.
  CloseRequestHandlerRef CloseRequestHandler() const { return _closeRequestHandler; }
  void InjectCloseHandler(std::shared_ptr<ICloseRequestHandler> closeHandler) final;

  // Takes the opening argument, which may be empty, before the window binds its widgets. `Ovra::AnyCast` reads it; a
  // text comes as a `std::string`, however it was spelled.
  virtual void OnInitialize(const std::any& /*args*/) {}

  // An override calls this too.
  virtual void Dispose();

 protected:
  ViewModelBase() = default;

  // Disposed with the view model.
  Ovra::CompositeDisposable& Disposables() { return _disposables; }

 private:
  Ovra::CompositeDisposable _disposables;
  std::shared_ptr<ICloseRequestHandler> _closeRequestHandler;
};

}  // namespace Assets::AOTScript::UI::MVVM
