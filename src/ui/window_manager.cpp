/*
 * Loads windows into sorted layers and keeps the maps that find them again. A request either
 * reuses the single instance or loads, places, initialises and adopts a new window;
 * `ReleaseAfterClose` takes the registration back and then hides or destroys it. `_origins`
 * remembers the class each window was opened as, because the maps by type use that key and not the
 * window's own class. A window destroyed elsewhere leaves the maps through its destruction watch.
 */
#include "ui/window_manager.h"

#include <algorithm>
#include <utility>

#include "core/game_log.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/scope_exit.h"
#include "platform/base/type_name.h"
#include "platform/engine/application.h"
#include "platform/engine/engine_log.h"
#include "platform/view/canvas.h"
#include "ui/ui_log_tag.h"

namespace Assets::AOTScript::UI {
namespace {

using namespace Ovra;
using Logging::GameLog;

constexpr std::pair<UILayer, const char*> LayerNames[] = {
    {UILayer::Scene, "Scene"},   {UILayer::Background, "Background"}, {UILayer::Fixed, "Fixed"},
    {UILayer::Normal, "Normal"}, {UILayer::Popup, "Popup"},           {UILayer::Top, "Top"}};

void Discard(const UIAssetResult& asset) {
  if (asset.Handle) asset.Handle->Release();
  if (asset.WindowObject) asset.WindowObject->Destroy();
}

}  // namespace

WindowManager::WindowManager(const Ref<Transform>& uiRoot, std::unique_ptr<IUIResLoader> loader)
    : _loader(std::move(loader)) {
  if (!uiRoot) throw ArgumentNullError("uiRoot");
  if (!_loader) throw ArgumentNullError("loader");
  InitLayers(uiRoot);
}

void WindowManager::InitLayers(const Ref<Transform>& uiRoot) {
  for (const auto& [layer, name] : LayerNames) {
    const Ref<SceneObject> object = SceneObject::Create(name);
    object->SetLayer(uiRoot->Owner()->Layer());
    object->MakePersistent();
    object->GetTransform()->SetParent(uiRoot, Keep::LocalPose);

    const auto rectangle = object->AddComponent<RectangleTransform>();
    // Anchors in the corners with zero offsets stretch the layer over the whole root, whatever its
    // size.
    rectangle->SetLowerLeftAnchor({0, 0});
    rectangle->SetUpperRightAnchor({1, 1});
    rectangle->SetLowerLeftOffset({0, 0});
    rectangle->SetUpperRightOffset({0, 0});

    const auto canvas = object->AddComponent<Canvas>();
    canvas->SetOverrideSorting(true);
    canvas->SetSortingOrder(static_cast<int>(layer));
    object->AddComponent<GraphicRaycaster>();
    _layers[layer] = object->GetTransform();
  }
}

Task<Ref<UIWindow<>>> WindowManager::GetOrCreateWindowAsync(WindowClass windowClass) {
  const TypeId type = windowClass.type;
  if (!windowClass.attribute) {
    GameLog::LogError(UILogTag, Format("[UI] No UIWindowAttribute found for {}", FullTypeName(type)));
    co_return nullptr;
  }
  if (windowClass.attribute->AllowMultiple()) co_return co_await CreateWindowAsync(windowClass);

  // The wait may end with the window kept, destroyed or closing once more for another caller, so
  // each pass looks it up afresh. A kept one is reused; a destroyed one is no longer found, and a
  // new one is loaded.
  while (true) {
    if (const Ref<UIWindow<>> window = FindSingleWindow(type); window && window->IsClosing()) {
      co_await window->WaitForCloseCompletionAsync();
    } else if (window) {
      RegisterOpenedWindow(type, window);
      co_return window;
    } else {
      co_return co_await CreateWindowAsync(windowClass);
    }
  }
}

Task<Ref<UIWindow<>>> WindowManager::CreateWindowAsync(WindowClass windowClass) {
  if (Application::IsQuitting()) throw CancelledError();
  const UIWindowAttribute& attribute = *windowClass.attribute;
  UIAssetResult asset =
      co_await _loader->LoadWindowAsync(std::string(attribute.Path()), std::string(attribute.PackageName()));
  bool adopted = false;
  // Runs on every way out, exceptions included. It reads `adopted` by reference, so only a window
  // that was adopted keeps its asset.
  const ScopeExit cleanUp([&] {
    if (!adopted) Discard(asset);
  });
  if (!asset.WindowObject) co_return nullptr;

  const Ref<UIWindow<>> window = windowClass.findOn(*asset.WindowObject);
  if (!window) {
    GameLog::LogError(UILogTag, Format("[UI] Window prefab missing component: {}, path={}",
                                       FullTypeName(windowClass.type), attribute.Path()));
    co_return nullptr;
  }
  try {
    PlaceInLayer(*window, attribute.Layer());
    window->OnInit(asset.Handle);
  } catch (...) {
    // The place is read while the window still stands: `cleanUp` discards its object as soon as
    // the exception leaves the function.
    AddPlaceToCurrentError([&window] { return EngineLog::PlaceOf(*window); });
    throw;
  }
  if (window->IsGone()) co_return nullptr;  // One of its own steps destroyed it.

  Adopt(windowClass, window);
  // Set only once `Adopt` has returned, so that a throw inside it still discards the asset.
  adopted = true;
  co_return window;
}

std::string WindowManager::PlaceOfOpening(const WindowClass& windowClass) {
  const std::string type = FullTypeName(windowClass.type);
  if (!windowClass.attribute) return "in the opening of " + type;
  return Format("in the opening of {} from '{}' in {}", type, windowClass.attribute->Path(),
                windowClass.attribute->PackageName());
}

void WindowManager::PlaceInLayer(UIWindow<>& window, UILayer layer) const {
  const auto parent = _layers.find(layer);
  if (parent == _layers.end() || !parent->second) {
    throw KeyNotFoundError(Format("There is no UI layer {} for {}.", static_cast<int>(layer), window.ClassName()));
  }
  // Unpacked by position, so the names must follow the order of the fields in `Anchors`.
  const auto [max, min] = window.GetAnchor();
  window.Owner()->GetTransform()->SetParent(parent->second, Keep::LocalPose);
  window.SetAnchor(max, min);
}

void WindowManager::Adopt(const WindowClass& windowClass, const Ref<UIWindow<>>& window) {
  const bool isSingle = !windowClass.attribute->AllowMultiple();
  _origins.emplace(window.Get(), Origin{.type = windowClass.type,
                                        .isKept = isSingle && windowClass.attribute->IsPersistent(),
                                        .destructionWatch =
                                            window->_destroyed.Subscribe([this, it = window.Get()] { Forget(*it); })});
  // When two loads of one class overlap, the later replaces the earlier here; the earlier can
  // still be found by its id.
  if (isSingle) _singleWindowsByType[windowClass.type] = window;
  RegisterOpenedWindow(windowClass.type, window);
}

void WindowManager::Forget(const UIWindow<>& window) {
  // Taking the entry out first makes a second call for the same window return at once, whether the
  // release or the destruction came first.
  const auto origin = _origins.extract(&window);
  if (!origin) return;
  UnregisterWindowId(origin.mapped().type, window.UIId());
  // Compared by window and not by type: another instance may have taken the single place since,
  // and must keep it.
  std::erase_if(_singleWindowsByType, [&](const auto& entry) { return entry.second.Get() == &window; });
}

Ref<UIWindow<>> WindowManager::FindSingleWindow(TypeId type) const {
  const auto found = _singleWindowsByType.find(type);
  return found == _singleWindowsByType.end() || found->second->IsGone() ? nullptr : found->second;
}

bool WindowManager::TryGetWindow(TypeId type, Ref<UIWindow<>>& window) const {
  window = FindSingleWindow(type);
  if (window) return true;
  const auto ids = _windowIdsByType.find(type);
  if (ids == _windowIdsByType.end()) return false;
  // Newest first: with ids ending in 3 and 7, the one with 7 is tried before the one with 3. The
  // call that succeeds leaves its window in `window`; if none does, it is null.
  return std::any_of(ids->second.rbegin(), ids->second.rend(),
                     [&](const std::string& uiId) { return TryGetWindow(uiId, window); });
}

bool WindowManager::TryGetWindow(std::string_view uiId, Ref<UIWindow<>>& window) const {
  const auto found = _windowsById.find(uiId);
  window = found == _windowsById.end() || found->second->IsGone() ? nullptr : found->second;
  return static_cast<bool>(window);
}

void WindowManager::ReleaseAfterClose(TypeId type) {
  if (Ref<UIWindow<>> window; TryGetWindow(type, window)) ReleaseAfterClose(window);
}

// Taken by value, since a reference into one of the maps would dangle once its entry is erased.
void WindowManager::ReleaseAfterClose(Ref<UIWindow<>> window) {
  if (!window) return;
  if (const auto origin = _origins.find(window.Get()); origin != _origins.end() && origin->second.isKept) {
    // The origin and the single entry stay, so the next request finds this window again and its
    // destruction is still noticed.
    UnregisterWindowId(origin->second.type, window->UIId());
    // One that never became visible had no close step, and would stay on the screen as it was loaded.
    if (!window->IsVisible()) window->Hide();
    window->ClearViewModel();
    window->ClearUIId();
    return;
  }

  // Before `ClearUIId`, because `Forget` needs the id to remove the window from the maps.
  Forget(*window);
  window->ClearUIId();
  try {
    window->OnDestroyWindow();
  } catch (...) {
    window->Owner()->Destroy();  // Nobody could find it to close it again.
    throw;
  }
}

void WindowManager::RegisterOpenedWindow(TypeId type, const Ref<UIWindow<>>& window) {
  // A window has one id at most. A reused one loses its old id here, so an id from an earlier
  // opening no longer finds it.
  UnregisterWindowId(type, window->UIId());
  const std::string uiId = CreateUIId(type);
  window->SetUIId(uiId);
  _windowsById[uiId] = window;
  _windowIdsByType[type].push_back(uiId);
}

void WindowManager::UnregisterWindowId(TypeId type, const std::string& uiId) {
  _windowsById.erase(uiId);
  const auto ids = _windowIdsByType.find(type);
  if (ids == _windowIdsByType.end()) return;
  std::erase(ids->second, uiId);
  // No empty list stays behind, so a type found in this map has at least one id.
  if (ids->second.empty()) _windowIdsByType.erase(ids);
}

// All classes share the counter and it only rises, so two classes with the same short name still
// get different ids. If Login is the third registration, its id is "Login_3".
std::string WindowManager::CreateUIId(TypeId type) { return Format("{}_{}", ShortTypeName(type), ++_nextUIId); }

}  // namespace Assets::AOTScript::UI
