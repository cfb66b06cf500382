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
  virtual void SetViewModel(const Ovra::Ref<MVVM::ViewModelBase>& viewModel) = 0;
  virtual void ClearViewModel() = 0;

  // What a popup waits with in the opening that `viewModel` serves: made before its `OnOpen`, and told when the base
  // step has bound it and how the opening ended. None for other windows.
  virtual std::shared_ptr<void> BeginOpening(const MVVM::ViewModelBase& /*viewModel*/) { return nullptr; }
  virtual void OnBound(const MVVM::ViewModelBase& /*viewModel*/) {}
  virtual void EndOpening(const std::shared_ptr<void>& /*opening*/, const std::exception_ptr& /*error*/) {}

  static void Retire(const Ovra::Ref<MVVM::ViewModelBase>& viewModel);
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

  // That of the current opening. Nothing once the window is released.
  Ovra::Ref<TVM> ViewModel() const { return _viewModel; }

  // Initialises the view model, binds the widgets and shows the window. It stops short if one of the first two closes
  // the window or opens it again.
  Ovra::Task<> OnOpen(std::any args) override {
    const Ovra::Ref self(this);
    const Ovra::Ref<TVM> viewModel = _viewModel;
    if (!viewModel) ThrowNoViewModel();
    viewModel->OnInitialize(args);
    if (IsOvertaken(viewModel)) co_return;
    EndEarlierOpeningsSubscriptions();
    OnBind();
    if (!_viewModel) Disposables().Clear();  // What `OnBind` added after it had closed the window.
    if (IsOvertaken(viewModel)) co_return;
    OnBound(*viewModel);
    co_await UIBase::OnOpen(std::move(args));
  }

  void OnDestroyWindow() override {
    ClearViewModel();
    UIBase::OnDestroyWindow();
  }

 protected:
  UIWindow() {
    _destroyed.Subscribe([this] { ClearViewModel(); }).Detach();
  }

  // Binds the widgets to `ViewModel()`, and adds the subscriptions to `Disposables()`.
  virtual void OnBind() = 0;

 private:
  Ovra::TypeId ViewModelType() const final { return typeid(TVM); }
  Ovra::Ref<MVVM::ViewModelBase> CreateViewModel() override { return Ovra::MakeObject<TVM>(); }

  void SetViewModel(const Ovra::Ref<MVVM::ViewModelBase>& viewModel) final {
    const Ovra::Ref<TVM> typed = viewModel.As<TVM>();
    if (!typed) ThrowWrongViewModel(viewModel);
    if (typed == _viewModel) return;
    if (_viewModel) BeginOpeningsSubscriptions();  // The opening that the old one served ends once this one binds.
    Retire(std::exchange(_viewModel, typed));
  }

  void ClearViewModel() final { Retire(std::exchange(_viewModel, nullptr)); }

  // Whether a close or another opening has come in the middle of the opening that `viewModel` serves.
  bool IsOvertaken(const Ovra::Ref<TVM>& viewModel) const { return _viewModel != viewModel || IsClosing(); }

  Ovra::Ref<TVM> _viewModel;
};

}  // namespace Assets::AOTScript::UI
