#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/waits.h"
#include "support/packed_content.h"
#include "support/view_test.h"
#include "ui/ui_popup_base.h"

namespace Assets::AOTScript::UI::Testing {

using namespace Ovra;
using namespace ::testing;
using Ovra::Ref;
using Ovra::Testing::ContentFiles;

// What the windows below have done, and what a test has them do.
struct Script {
  std::vector<std::string> steps;
  std::map<std::string, std::function<void()>> once;  // Runs inside the step of that name.
  std::function<void()> atEveryStep;
  bool fades = false;  // Opening and closing each end a frame later.

  std::vector<std::shared_ptr<AssetHandle>> handles;
  std::shared_ptr<int> census = std::make_shared<int>();  // Each window, view model and subscription holds a copy.

  void Reach(const std::string& step);
};

inline Script script;

class Model final : public PopupViewModel<int> {
 public:
  int argument = 0;
  std::any received;

  void OnInitialize(const std::any& args) override;
  void Dispose() override;

 private:
  std::shared_ptr<int> _counted = script.census;
};

template <class Base>
class Scripted : public Base {
 public:
  UIWindow<>::Anchors GetAnchor() override {
    script.Reach("GetAnchor");
    return Base::GetAnchor();
  }
  void SetAnchor(Vector2 max, Vector2 min) override {
    script.Reach("SetAnchor");
    Base::SetAnchor(max, min);
  }
  void OnInit(std::shared_ptr<AssetHandle> handle) override {
    script.handles.push_back(handle);
    script.Reach("OnInit");
    Base::OnInit(handle);
  }
  Task<> OnOpen(std::any args) override {
    co_await Base::OnOpen(args);
    script.Reach("OnOpen");
    if (script.fades) co_await NextFrame();
  }
  Task<> OnClose() override {
    co_await Base::OnClose();
    script.Reach("OnClose");
    if (script.fades) co_await NextFrame();
  }
  void OnDestroyWindow() override {
    script.Reach("OnDestroyWindow");
    Base::OnDestroyWindow();
  }

  std::size_t Subscriptions() { return this->Disposables().Count(); }

 private:
  void OnBind() override {
    script.Reach("OnBind");
    this->Disposables().Add(Disposable([circle = Ref(this), counted = script.census] {}));
  }

  // As a game's window may, without calling anything of its base.
  void OnCreate() override {}
  void OnDestroy() override {}

  std::shared_ptr<int> _counted = script.census;
};

class Plain : public Scripted<UIWindow<Model>> {
 public:
  static constexpr UIWindowAttribute Attribute{"Plain.prefab", UILayer::Normal};
};

class Kept final : public Scripted<UIWindow<Model>> {
 public:
  static constexpr UIWindowAttribute Attribute{"Kept.prefab", UILayer::Normal, "MainAssetPackage", true};
};

class Many final : public Scripted<UIWindow<Model>> {
 public:
  static constexpr UIWindowAttribute Attribute{"Many.prefab", UILayer::Normal, "MainAssetPackage", true, true};
};

class Ask : public Scripted<UIPopupBase<Model, int>> {
 public:
  static constexpr UIWindowAttribute Attribute{"Ask.prefab", UILayer::Popup};
  using UIPopupBase::CancelAsync;
  using UIPopupBase::ConfirmAsync;
};

class KeptAsk final : public Ask {
 public:
  static constexpr UIWindowAttribute Attribute{"KeptAsk.prefab", UILayer::Popup, "MainAssetPackage", true};
};

// A client with the two interface resources, and the means to give it encrypted packages.
class UITest : public Ovra::Testing::ViewTest {
 protected:
  UITest();
  void TearDown() override;

  void Mount(const std::string& package, const ContentFiles& files) const;

  // The main package, with the five windows above.
  void MountWindows(ContentFiles more = {}) const;

  static std::string WindowAsset(std::string_view component, bool active = true);
  static UIManager& Manager() { return UIManager::Instance(); }

  template <class T>
  Ref<T> Open(std::any args = {}) const {
    return Await(Manager().OpenWindow<T>(std::move(args)));
  }

  template <class T>
  static Ref<T> Find() {
    Ref<UIWindow<>> window;
    Manager().TryGetWindow(typeid(T), window);
    return window.As<T>();
  }

  // Fails if some handle keeps that template in memory.
  void ExpectUnloaded(std::string_view location, std::string_view package = "MainAssetPackage") const;

  // No window object, handle, view model or subscription.
  static void ExpectNothingLeft();
};

}  // namespace Assets::AOTScript::UI::Testing
