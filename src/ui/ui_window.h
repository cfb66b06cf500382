#pragma once

#include <any>
#include <concepts>
#include <exception>
#include <memory>
#include <utility>

#include "platform/base/type_id.h"
#include "ui/ui_base.h"
#include "ui/ui_window_attribute.h"
#include "ui/view_model_base.h"

namespace Assets::AOTScript::UI {

// Any window, whatever its view model. Main thread only.
template <>
class UIWindow<void> : public UIBase {
 public:
  // Two corners, as fractions of the layer.
  struct Anchors {
    Ovra::Vector2 max{1, 1};
    Ovra::Vector2 min{0, 0};
  };

  // Where the window wants to be in its layer. By default it covers it.
  virtual Anchors GetAnchor() { return {}; }
  virtual void SetAnchor(Ovra::Vector2 max, Ovra::Vector2 min);

 private:
  friend class UIManager;
  friend class ViewModelFactory;
  friend class WindowManager;
  template <class>
  friend class UIWindow;

  UIWindow() = default;

  virtual Ovra::TypeId ViewModelType() const = 0;
  virtual Ovra::Ref<MVVM::ViewModelBase> CreateViewModel() = 0;
  virtual bool IsWindowsViewModel(const MVVM::ViewModelBase& viewModel) const = 0;
  // Begins an opening with `viewModel`, unless it is that of the latest one already.
  std::shared_ptr<WindowOpening> SetViewModel(const Ovra::Ref<MVVM::ViewModelBase>& viewModel);
  // A popup's has a wait.
  virtual std::shared_ptr<WindowOpening> MakeOpening(Ovra::Ref<MVVM::ViewModelBase> viewModel) const;
  void ClearViewModel() { Openings().EndAll(); }

  [[noreturn]] void ThrowWrongViewModel(const Ovra::Ref<MVVM::ViewModelBase>& viewModel) const;
  [[noreturn]] void ThrowNoViewModel() const;
};

// A window that gets a new TVM for every opening. It sits on the root of its asset. Main thread only.
//
//   class Login final : public UIWindow<LoginModel> {
//    public:
//     static constexpr UIWindowAttribute Attribute{"Assets/UI/Login.prefab", UILayer::Normal};
//
//    private:
//     void ReadFields(const Ovra::FieldReader& fields) override { fields.Read("name", _name); }
//     void OnBind() override { Disposables().Add(MVVM::MVVMExtensions::BindTo(_name, ViewModel()->name)); }
//
//     Ovra::Ref<Ovra::InputField> _name;
//   };
//
//   const Ovra::ComponentTypes<Login> componentTypes;
template <class TVM>
class UIWindow : public UIWindow<> {
  static_assert(std::derived_from<TVM, MVVM::ViewModelBase>);

 public:
  using ViewModelClass = TVM;

  // That of the latest opening. Nothing before the first, or once the window is released.
  Ovra::Ref<TVM> ViewModel() const {
    const std::shared_ptr<WindowOpening>& latest = Openings().Latest();
    return latest ? latest->ViewModel().template As<TVM>() : nullptr;
  }

  // Initialises the view model of the latest opening, whichever opening's step calls it, with `args`, binds the
  // widgets to it unless they serve it already, and shows the window. Stops short if the first or the second closes
  // the window or opens it again, and at once if the latest opening has ended. Throws InvalidOperationError outside an
  // opening.
  Ovra::Task<> OnOpen(std::any args) override {
    const Ovra::Ref self(this);
    const std::shared_ptr<WindowOpening> opening = Openings().Latest();
    if (!opening || opening->HasEnded()) {
      if (!Openings().StepRuns()) ThrowNoViewModel();
      co_return;
    }
    opening->ViewModel().template As<TVM>()->OnInitialize(args);
    if (IsOvertaken(*opening)) co_return;
    // The base step of an opening that this one overtook before its own began may have bound this one already.
    if (!opening->HoldsTheScreen()) {
      if (!opening->HoldTheScreen()) co_return;
      OnBind();
      if (IsOvertaken(*opening)) co_return;
    }
    co_await UIBase::OnOpen(std::move(args));
  }

 protected:
  UIWindow() = default;

  // Binds the widgets to `ViewModel()`, and adds the subscriptions to `Disposables()`.
  virtual void OnBind() = 0;

 private:
  Ovra::TypeId ViewModelType() const final { return typeid(TVM); }
  Ovra::Ref<MVVM::ViewModelBase> CreateViewModel() override { return Ovra::MakeObject<TVM>(); }

  bool IsWindowsViewModel(const MVVM::ViewModelBase& viewModel) const final {
    return Ovra::DynamicCast<const TVM>(&viewModel) != nullptr;
  }

  // Whether a close or another opening has come in the middle of `opening`.
  bool IsOvertaken(const WindowOpening& opening) const {
    return opening.HasEnded() || &opening != Openings().Latest().get() || IsClosing();
  }
};

}  // namespace Assets::AOTScript::UI
