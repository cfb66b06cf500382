#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/type_id.h"
#include "ui/ui_res_loader.h"
#include "ui/ui_window.h"

namespace Assets::AOTScript::UI {

// Owns the windows: builds the six layers, loads windows into them, and knows them by id and by the class they were
// opened as. A window that is destroyed by other means is gone from the moment its `Destroy` is called. The manager
// must outlive the tasks it returns. Main thread only.
class WindowManager final {
 public:
  // Throws ArgumentNullError if either is missing.
  WindowManager(const Ovra::Ref<Ovra::Transform>& uiRoot, std::unique_ptr<IUIResLoader> loader);
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // A window under a new id: a new one, or the single instance once it has finished closing. Nothing, and a line in
  // the log, if the class has no attribute, or its asset does not load or lacks the component. Two requests that meet
  // no single instance both load one, and the one that finishes last becomes the single instance.
  template <std::derived_from<UIWindow<>> TWindow>
  Ovra::Task<Ovra::Ref<TWindow>> GetOrCreateWindowAsync() {
    co_return (co_await GetOrCreateWindowAsync(WindowClass::Of<TWindow>())).template As<TWindow>();
  }

  // The single instance in any state, also a kept one, or else the newest instance that is registered.
  bool TryGetWindow(Ovra::TypeId type, Ovra::Ref<UIWindow<>>& window) const;
  bool TryGetWindow(std::string_view uiId, Ovra::Ref<UIWindow<>>& window) const;

  // For the failing path: "in the opening of Game::Login from 'Assets/UI/Login.prefab' in MainAssetPackage".
  template <std::derived_from<UIWindow<>> TWindow>
  static std::string PlaceOfOpening() {
    return PlaceOfOpening(WindowClass::Of<TWindow>());
  }

  // Takes the window's id away, then keeps it if it is single and persistent, and destroys it otherwise.
  void ReleaseAfterClose(Ovra::TypeId type);
  void ReleaseAfterClose(Ovra::Ref<UIWindow<>> window);

 private:
  // A window class as a value.
  struct WindowClass {
    Ovra::TypeId type;
    std::optional<UIWindowAttribute> attribute;
    Ovra::Ref<UIWindow<>> (*findOn)(const Ovra::SceneObject& object);

    template <class TWindow>
    static WindowClass Of() {
      std::optional<UIWindowAttribute> attribute;
      if constexpr (requires { TWindow::Attribute; }) attribute = TWindow::Attribute;
      return {typeid(TWindow), attribute,
              [](const Ovra::SceneObject& object) -> Ovra::Ref<UIWindow<>> { return object.GetComponent<TWindow>(); }};
    }
  };

  // What a window was opened as, which may be a base of its own class.
  struct Origin {
    Ovra::TypeId type;
    bool isKept;
    Ovra::Disposable destructionWatch;
  };

  static std::string PlaceOfOpening(const WindowClass& windowClass);
  void InitLayers(const Ovra::Ref<Ovra::Transform>& uiRoot);
  Ovra::Task<Ovra::Ref<UIWindow<>>> GetOrCreateWindowAsync(WindowClass windowClass);
  Ovra::Task<Ovra::Ref<UIWindow<>>> CreateWindowAsync(WindowClass windowClass);
  void PlaceInLayer(UIWindow<>& window, UILayer layer) const;
  void Adopt(const WindowClass& windowClass, const Ovra::Ref<UIWindow<>>& window);
  void Forget(const UIWindow<>& window);
  Ovra::Ref<UIWindow<>> FindSingleWindow(Ovra::TypeId type) const;
  void RegisterOpenedWindow(Ovra::TypeId type, const Ovra::Ref<UIWindow<>>& window);
  void UnregisterWindowId(Ovra::TypeId type, const std::string& uiId);
  std::string CreateUIId(Ovra::TypeId type);

  std::int64_t _nextUIId = 0;
  std::unique_ptr<IUIResLoader> _loader;
  std::map<UILayer, Ovra::Ref<Ovra::Transform>> _layers;
  std::map<std::string, Ovra::Ref<UIWindow<>>, std::less<>> _windowsById;
  std::map<Ovra::TypeId, Ovra::Ref<UIWindow<>>> _singleWindowsByType;
  std::map<Ovra::TypeId, std::vector<std::string>> _windowIdsByType;  // Oldest first.
  std::map<const UIWindow<>*, Origin> _origins;
};

}  // namespace Assets::AOTScript::UI
