#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/type_id.h"

namespace Assets::AOTScript::UI {

template <class TVM = void>
class UIWindow;

// Closes windows on behalf of view models. The standard one is `UIManager`. Main thread only.
class ICloseRequestHandler {
 public:
  virtual ~ICloseRequestHandler() = default;

  template <std::derived_from<UIWindow<>> TWindow>
  bool HandleCloseRequest() {
    return HandleCloseRequest(typeid(TWindow));
  }

  virtual bool HandleCloseRequest(Ovra::TypeId type) = 0;
  virtual bool HandleCloseRequest(std::string uiId) = 0;
};

// Shares a close-request handler, or holds none, as a view model does once its window has closed. Asking none for a
// close throws NullReferenceError, which the engine logs, so that a request that comes too late cannot crash the
// client.
class CloseRequestHandlerRef {
 public:
  CloseRequestHandlerRef() = default;
  CloseRequestHandlerRef(std::shared_ptr<ICloseRequestHandler> handler) : _handler(std::move(handler)) {}

  explicit operator bool() const { return _handler != nullptr; }
  ICloseRequestHandler* operator->() const {
    if (!_handler) throw Ovra::NullReferenceError("A close was requested for a view model whose window has closed.");
    return _handler.get();
  }

  operator std::shared_ptr<ICloseRequestHandler>() const { return _handler; }

 private:
  std::shared_ptr<ICloseRequestHandler> _handler;
};

// What may ask for a window to be closed. It shares the ownership of its handler.
class ICloseRequestSender {
 public:
  virtual ~ICloseRequestSender() = default;

  virtual void InjectCloseHandler(std::shared_ptr<ICloseRequestHandler> closeHandler) = 0;
};

}  // namespace Assets::AOTScript::UI
