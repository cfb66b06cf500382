#pragma once

#include <concepts>
#include <memory>
#include <string>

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

// What may ask for a window to be closed. It shares the ownership of its handler.
class ICloseRequestSender {
 public:
  virtual ~ICloseRequestSender() = default;

  virtual void InjectCloseHandler(std::shared_ptr<ICloseRequestHandler> closeHandler) = 0;
};

}  // namespace Assets::AOTScript::UI
