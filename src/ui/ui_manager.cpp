/*
 * Takes windows through opening and closing on top of the window manager, and tells subscribers of
 * both. An opening gives the window a new view model, starts showing it and then announces it; a
 * close passes the window's gate, runs its close step, announces it and releases the window.
 * Announcements go through `_heldBack`, and a close first awaits `AfterNoticeAsync`, so that what
 * a subscriber asks for begins after the notice.
 */
#include "ui/ui_manager.h"

#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/type_name.h"
#include "platform/engine/engine_log.h"
#include "platform/engine/object_template.h"
#include "platform/engine/resources.h"
#include "platform/view/canvas.h"
#include "ui/asset_package_ui_loader.h"

namespace Assets::AOTScript::UI {
namespace {

using namespace Ovra;

// The T of a persistent copy of a built-in resource, which is named after the resource.
template <class T>
Ref<T> InstantiateResource(const std::string& name) {
  if (const auto resource = Resources::Load<ObjectTemplate>(name)) {
    const Ref<SceneObject> object = resource->Instantiate();
    object->SetName(name);
    object->MakePersistent();
    if (const Ref<T> component = object->GetComponent<T>()) return component;
    // The copy is persistent, so no change of scene would remove it if it stayed behind without
    // the wanted component.
    object->DestroyNow();
  }
  throw NullReferenceError(Format("There is no built-in resource '{}' with a {}.", name, ShortTypeName(typeid(T))));
}

}  // namespace

void UIManager::OnSingletonInit() {
  _uiCamera = InstantiateResource<Camera>("UICamera");
  try {
    _uiRoot = InstantiateResource<Transform>("UIRoot");
  } catch (...) {
    // Without a root the camera is of no use, and as a persistent object it would stay.
    _uiCamera->Owner()->DestroyNow();
    throw;
  }
  if (const auto canvas = _uiRoot->Owner()->GetComponent<Canvas>()) canvas->SetRenderCamera(_uiCamera);
  _windowManager = std::make_unique<WindowManager>(_uiRoot, std::make_unique<AssetPackageUILoader>());
}

WindowManager& UIManager::Windows() const {
  if (!_windowManager) throw InvalidOperationError("The UI manager has not started.");
  return *_windowManager;
}

Task<std::shared_ptr<WindowOpening>> UIManager::ShowAsync(TypeId type, Ref<UIWindow<>> window, std::any args,
                                                          std::shared_ptr<ICloseRequestHandler> closeRequestHandler,
                                                          std::optional<RequestOrder::Turn> turn) {
  if (!closeRequestHandler) closeRequestHandler = shared_from_this();
  const auto viewModel = _viewModelFactory.CreateForWindow(window, std::move(closeRequestHandler));
  const std::shared_ptr<WindowOpening> opening = window->SetViewModel(viewModel);
  // Started here but awaited only after the turn has taken effect: the next opening waits until
  // this one has begun to show, not until it has finished.
  const Task<bool> shown = opening->ShowAsync(std::move(args));
  if (turn) turn->TakeEffect();  // The next opening of the window may begin.
  // Not once it has ended or is closing: the subscribers would believe that the window is open.
  if (!co_await shown || window->IsClosing()) co_return opening;
  try {
    Announce(_windowOpened, type, window);
  } catch (...) {
    // `Fail` hands a subscriber's error to the opening, and the rethrow hands it to the caller.
    opening->Fail(std::current_exception());
    throw;
  }
  co_return opening;
}

void UIManager::Announce(const WindowEvent& notice, TypeId type, const Ref<UIWindow<>>& window) {
  _heldBack.Tell([&] { notice.Raise(type, window); });
}

Task<> UIManager::AfterNoticeAsync() {
  // The held-back work completes its own copy of the source, which resumes this coroutine when its
  // place in the line comes. If no notice is being told, `HoldBack` gives false and nothing is
  // awaited.
  const CompletionSource<> turn;
  if (_heldBack.HoldBack([turn] { turn.TrySetResult(); })) co_await turn.GetTask();
}

Task<> UIManager::CloseWindowAsync(TypeId type) {
  co_await AfterNoticeAsync();
  // Looked up after the wait, since operations ahead in the line may have closed the window or
  // opened one.
  if (Ref<UIWindow<>> window; TryGetWindow(type, window)) co_await CloseWindowInternalAsync(window);
}

Task<> UIManager::CloseWindowAsync(std::string uiId) {
  co_await AfterNoticeAsync();
  if (Ref<UIWindow<>> window; TryGetWindow(uiId, window)) co_await CloseWindowInternalAsync(window);
}

Task<> UIManager::CloseWindowInternalAsync(Ref<UIWindow<>> window) {
  // A close that is already running is joined, and its error reaches this caller too.
  if (!window->TryBeginCloseTransition()) co_return co_await window->WaitForCloseCompletionAsync();

  // Keeps the manager alive while the close step is awaited, as its members are used afterwards.
  const auto self = shared_from_this();
  try {
    UIWindow<>& closing = *window;
    // A window that is already hidden skips its close step, but is still announced and released.
    if (closing.IsVisible()) co_await closing.OnClose();
    Announce(_windowClosed, typeid(closing), window);
    _windowManager->ReleaseAfterClose(window);
    closing.OnReleasedAfterClose();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // The game's hook: should it throw too, the waiters of the close must still have its outcome.
    try {
      window->OnCloseFailed(failure);
    } catch (...) {
      EngineLog::WriteException(std::current_exception(), window.Get());
    }
    // Each path out of a close settles the gate, here with the error and below without. Otherwise
    // `IsClosing` would stay true, and later closes would wait without end.
    window->FailCloseTransition(failure);
    throw;
  }
  window->CompleteCloseTransition();
}

bool UIManager::TryGetWindow(TypeId type, Ref<UIWindow<>>& window) const {
  return Windows().TryGetWindow(type, window);
}

bool UIManager::TryGetWindow(std::string_view uiId, Ref<UIWindow<>>& window) const {
  return Windows().TryGetWindow(uiId, window);
}

void UIManager::AttachUICameraTo(const Ref<Camera>& worldCamera) {
  auto& stack = worldCamera->Stack();
  // A camera that is already in the stack is not added again, so repeated calls are harmless.
  if (_uiCamera && std::ranges::find(stack, _uiCamera) == stack.end()) stack.push_back(_uiCamera);
}

// True says that the request was taken, not that a window was found or has closed.
bool UIManager::HandleCloseRequest(TypeId type) {
  CloseWindow(type);
  return true;
}

bool UIManager::HandleCloseRequest(std::string uiId) {
  CloseWindow(std::move(uiId));
  return true;
}

}  // namespace Assets::AOTScript::UI
