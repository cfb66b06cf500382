#pragma once

#include <any>
#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/singleton.h"
#include "platform/async/request_order.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/base/type_id.h"
#include "platform/view/camera.h"
#include "ui/held_back_work.h"
#include "ui/popup_result.h"
#include "ui/popup_view_model.h"
#include "ui/view_model_factory.h"
#include "ui/window_manager.h"

namespace Assets::AOTScript::UI {

template <class TVM, class TResult>
class UIPopupBase;

// Opens, finds and closes windows. At first use it makes the UI camera and the UI root from the built-in resources
// "UICamera" and "UIRoot"; if that fails, so does every later call about windows. Any handler, window step or resumed
// waiter may open and close windows. An opening or a close begun inside a handler of `WindowOpened` or `WindowClosed`
// begins once every subscriber has heard that notice, and after every operation asked for before it, however deeply
// the notices nest, so that the last notice each one hears agrees with the windows; its outcome is its own. Main thread
// only.
class UIManager : public Singleton<UIManager>, public ICloseRequestHandler {
 public:
  using WindowEvent = Ovra::Event<Ovra::TypeId, const Ovra::Ref<UIWindow<>>&>;

  const Ovra::Ref<Ovra::Camera>& UICamera() const { return _uiCamera; }

  // After an opening, with the class that was asked for. Not for a window that was closed in the middle of it.
  WindowEvent& WindowOpened() { return _windowOpened; }

  // During a close, before the window is released, with the window's own class.
  WindowEvent& WindowClosed() { return _windowClosed; }

  // Opens a T with a new view model, in front of the other windows of its layer. A single instance that is open is
  // opened again. Gives nothing, with a line in the log, if no window can be made. The view model's close requests go
  // to `closeRequestHandler`, by default this manager. `args` reaches the view model as a std::any of what it is kept
  // as: a text of any spelling as a `std::string`. An error of a step of the window or of a subscriber fails it, and
  // the error's trace then names the opening, with the window's class and template.
  template <std::derived_from<UIWindow<>> T, class Args = std::any>
  Ovra::Task<Ovra::Ref<T>> OpenWindow(Args args = {},
                                      std::shared_ptr<ICloseRequestHandler> closeRequestHandler = nullptr) {
    co_return (co_await OpenAsync<T>(std::any(Ovra::ToSelfContained(args)), std::move(closeRequestHandler))).window;
  }

  // Opens a popup and waits for how this opening of it ends. Fails if the opening or the close does. Of openings that
  // overlap, the one on the screen gets the answer and the others `ExternalClose`. `args` reaches the view model as
  // `OpenWindow`'s do.
  template <class T, class TVM = typename T::ViewModelClass, class TResult = typename TVM::ResultType,
            class Args = std::any>
    requires std::derived_from<T, UIPopupBase<TVM, TResult>>
  Ovra::Task<PopupResult<TResult>> OpenPopupAsync(Args args = {},
                                                  std::shared_ptr<ICloseRequestHandler> closeRequestHandler = nullptr) {
    const auto shown = co_await OpenAsync<T>(std::any(Ovra::ToSelfContained(args)), std::move(closeRequestHandler));
    if (!shown.opening) co_return PopupResult<TResult>::OpenFailed();
    co_return co_await T::Waiting(*shown.opening).Watch();
  }

  // Start the close and do not wait. Its failure goes to the engine log.
  template <std::derived_from<UIWindow<>> T>
  void CloseWindow() {
    CloseWindow(typeid(T));
  }
  void CloseWindow(Ovra::TypeId type) { CloseWindowAsync(type).Forget(); }
  void CloseWindow(std::string uiId) { CloseWindowAsync(std::move(uiId)).Forget(); }

  // Do nothing if there is no such window. If it is closing already, they share the outcome of that close.
  Ovra::Task<> CloseWindowAsync(Ovra::TypeId type);
  Ovra::Task<> CloseWindowAsync(std::string uiId);

  // As `WindowManager::TryGetWindow`.
  bool TryGetWindow(Ovra::TypeId type, Ovra::Ref<UIWindow<>>& window) const;
  bool TryGetWindow(std::string_view uiId, Ovra::Ref<UIWindow<>>& window) const;

  // Has the interface drawn over the picture of `worldCamera` from now on.
  void AttachUICameraTo(const Ovra::Ref<Ovra::Camera>& worldCamera);

  // As `CloseWindow`. Always true.
  using ICloseRequestHandler::HandleCloseRequest;
  bool HandleCloseRequest(Ovra::TypeId type) final;
  bool HandleCloseRequest(std::string uiId) final;

 protected:
  void OnSingletonInit() override;

 private:
  template <class T>
  struct Shown {
    Ovra::Ref<T> window;
    std::shared_ptr<WindowOpening> opening;
  };

  // Openings of a single window begin in the order they were asked for, each once the one before has begun to show or
  // has ended. Instances of a class that allows several wait for none.
  template <class T>
  Ovra::Task<Shown<T>> OpenAsync(std::any args, std::shared_ptr<ICloseRequestHandler> closeRequestHandler) {
    const auto self = shared_from_this();
    std::optional<Ovra::RequestOrder::Turn> turn;  // Taken when asked for, so that it keeps that order.
    if constexpr (!AllowsMultiple<T>()) turn.emplace(_openingOrders[typeid(T)].Take(/*replaces=*/false));
    co_await AfterNoticeAsync();
    if (turn) co_await turn->Come();
    try {
      const Ovra::Ref<T> window = co_await Windows().GetOrCreateWindowAsync<T>();
      if (!window) co_return {};
      co_return {window, co_await ShowAsync(typeid(T), window, std::move(args), std::move(closeRequestHandler),
                                            std::move(turn))};
    } catch (...) {
      Ovra::AddPlaceToCurrentError([] { return WindowManager::PlaceOfOpening<T>(); });
      throw;
    }
  }

  template <class T>
  static constexpr bool AllowsMultiple() {
    if constexpr (requires { T::Attribute; }) return T::Attribute.AllowMultiple();
    return false;
  }

  Ovra::Task<std::shared_ptr<WindowOpening>> ShowAsync(Ovra::TypeId type, Ovra::Ref<UIWindow<>> window, std::any args,
                                                       std::shared_ptr<ICloseRequestHandler> closeRequestHandler,
                                                       std::optional<Ovra::RequestOrder::Turn> turn);
  Ovra::Task<> CloseWindowInternalAsync(Ovra::Ref<UIWindow<>> window);
  WindowManager& Windows() const;

  // Tells the subscribers of `notice`, then, unless it is told inside another, begins what they held back.
  void Announce(const WindowEvent& notice, Ovra::TypeId type, const Ovra::Ref<UIWindow<>>& window);
  // Ends at once, or, while a notice is told or what one held back is begun, once each operation asked for before this
  // one has begun.
  Ovra::Task<> AfterNoticeAsync();

  Ovra::Ref<Ovra::Transform> _uiRoot;
  Ovra::Ref<Ovra::Camera> _uiCamera;
  std::unique_ptr<WindowManager> _windowManager;
  ViewModelFactory _viewModelFactory;
  WindowEvent _windowOpened;
  WindowEvent _windowClosed;
  HeldBackWork _heldBack;  // The beginnings of operations asked for inside a notice.
  std::map<Ovra::TypeId, Ovra::RequestOrder> _openingOrders;
};

}  // namespace Assets::AOTScript::UI
