#pragma once

#include <any>
#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "ui/popup_view_model.h"
#include "ui/ui_manager.h"

namespace Assets::AOTScript::UI {

// A window that ends with a typed answer. Its widgets call `ConfirmAsync` or `CancelAsync`, and whoever opened it with
// `UIManager::OpenPopupAsync` gets the result. However it ends, each opening's wait ends exactly once, with the first
// result that was recorded. Main thread only.
//
//   class AskName final : public UIPopupBase<AskNameModel, std::string> {
//    public:
//     static constexpr UIWindowAttribute Attribute{"Assets/UI/AskName.prefab", UILayer::Popup};
//
//    private:
//     void OnBind() override {
//       Disposables().Add(_ok->Clicked().Subscribe([this] { ConfirmAsync(ViewModel()->name.Value()).Forget(); }));
//     }
//   };
template <class TVM, class TResult>
class UIPopupBase : public UIWindow<TVM> {
  static_assert(std::derived_from<TVM, PopupViewModel<TResult>>);
  using TypedResult = PopupResult<TResult>;
  using Wait = std::shared_ptr<PopupWait<TResult>>;

 public:
  // The wait of the latest opening, also after it has ended. Before the first, `OpenFailed`.
  Ovra::Task<TypedResult> WaitResultAsync() const {
    if (_wait) return _wait->Watch();
    return []() -> Ovra::Task<TypedResult> { co_return TypedResult::OpenFailed(); }();
  }

  Ovra::Task<> OnOpen(std::any args) override {
    const Ovra::Ref self(this);
    const Ovra::Ref<TVM> viewModel = this->ViewModel();
    if (!viewModel) this->ThrowNoViewModel();
    CompleteCurrentResult(TypedResult::ExternalClose());
    if (this->IsOvertaken(viewModel)) co_return;

    _isResultCompleted = false;
    _pendingResult.reset();
    Wait& modelsWait = viewModel->PopupViewModel<TResult>::_wait;
    _wait = modelsWait = std::make_shared<PopupWait<TResult>>(/*isSurplus=*/modelsWait != nullptr);
    co_await UIWindow<TVM>::OnOpen(std::move(args));
  }

  Ovra::Task<> OnClose() override {
    TrySetPendingResult(TypedResult::ExternalClose());
    return UIWindow<TVM>::OnClose();
  }

  void OnDestroyWindow() override {
    const bool recorded = TrySetPendingResult(TypedResult::Destroyed());
    UIWindow<TVM>::OnDestroyWindow();
    if (recorded) CompleteCurrentResult(TypedResult::Destroyed());
  }

 protected:
  UIPopupBase() = default;

  // Record the answer and close the popup, unless a result is recorded already. They fail if the close does.
  Ovra::Task<> ConfirmAsync(TResult value) { return AnswerAsync(TypedResult::Confirm(std::move(value))); }
  Ovra::Task<> CancelAsync() { return AnswerAsync(TypedResult::Cancel()); }

 private:
  friend class UIManager;

  void OnReleasedAfterClose() final { CompleteCurrentResult(TypedResult::ExternalClose()); }
  void OnCloseFailed(const std::exception_ptr& exception) final { FailCurrentResult(exception); }
  void OnGone() final { CompleteCurrentResult(TypedResult::Destroyed()); }

  // The result for an opening that has just ended, and that began when the wait was `earlier`.
  //
  // An override of `OnOpen` may await before the base step, which then runs with a later opening's view model and
  // cannot tell whose it is. So an opening also takes a later wait that nobody has, if that may be its own. Should it
  // be wrong, the opening with that view model displaces it.
  Ovra::Task<TypedResult> ClaimResultAsync(Ovra::Ref<TVM> viewModel, Wait earlier) {
    Wait wait = viewModel->PopupViewModel<TResult>::_wait;
    if (_wait != earlier && _wait->MayStandInFor(wait.get())) wait = _wait;
    if (wait) co_return co_await wait->ClaimAsync();
    co_return this->IsAlive() ? TypedResult::ExternalClose() : TypedResult::OpenFailed();
  }

  Ovra::Task<> AnswerAsync(TypedResult answer) {
    if (!TrySetPendingResult(std::move(answer))) co_return;
    const Ovra::Ref self(this);
    const Wait answered = _wait;
    co_await UIManager::Instance().CloseWindowAsync(this->UIId());
    // For a popup that was not registered. If it was, its waiter may have opened it again by now.
    if (_wait == answered) CompleteCurrentResult(TypedResult::ExternalClose());
  }

  bool TrySetPendingResult(TypedResult result) {
    if (_isResultCompleted || _pendingResult) return false;
    _pendingResult = std::move(result);
    return true;
  }

  void CompleteCurrentResult(TypedResult fallbackResult) {
    if (_isResultCompleted) return;
    TrySetPendingResult(std::move(fallbackResult));
    _isResultCompleted = true;
    if (const Wait wait = _wait) wait->Complete(*_pendingResult);
  }

  void FailCurrentResult(const std::exception_ptr& exception) {
    if (std::exchange(_isResultCompleted, true)) return;
    if (const Wait wait = _wait) wait->Fail(exception);
  }

  Wait _wait;
  std::optional<TypedResult> _pendingResult;
  bool _isResultCompleted = false;
};

}  // namespace Assets::AOTScript::UI
