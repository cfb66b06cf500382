#pragma once

#include <concepts>
#include <exception>
#include <memory>
#include <utility>

#include "ui/popup_view_model.h"
#include "ui/popup_wait.h"
#include "ui/ui_manager.h"

namespace Assets::AOTScript::UI {

// A window that ends with a typed answer. Its widgets call `ConfirmAsync` or `CancelAsync`, and whoever opened it with
// `UIManager::OpenPopupAsync` gets the result. Main thread only.
//
// Each opening through the manager has a wait of its own, which ends exactly once, with the opening: with the answer
// recorded for it, or else `ExternalClose`. The answer goes to the opening that holds the screen, or while none does,
// to the latest that runs: never to a caller whose view model has left the screen, nor to one whose opening failed.
// One that fails ends with its failure, and so do all when a close fails.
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

 public:
  // The wait that would get the answer now, or else that of the latest opening. Before the first opening, `OpenFailed`.
  Ovra::Task<TypedResult> WaitResultAsync() const {
    if (const auto* const answering = Answering()) return answering->Watch();
    if (const auto& latest = this->Openings().Latest()) return Waiting(*latest).Watch();
    return []() -> Ovra::Task<TypedResult> { co_return TypedResult::OpenFailed(); }();
  }

  Ovra::Task<> OnClose() override {
    TrySetPendingResult(TypedResult::ExternalClose());
    return UIWindow<TVM>::OnClose();
  }

  void OnDestroyWindow() override {
    TrySetPendingResult(TypedResult::Destroyed());
    UIWindow<TVM>::OnDestroyWindow();
  }

 protected:
  UIPopupBase() = default;

  // Record the answer and close the popup, unless a result is recorded already. They fail if the close does.
  Ovra::Task<> ConfirmAsync(TResult value) { return AnswerAsync(TypedResult::Confirm(std::move(value))); }
  Ovra::Task<> CancelAsync() { return AnswerAsync(TypedResult::Cancel()); }

 private:
  friend class UIManager;

  struct Opening final : WindowOpening {
    using WindowOpening::WindowOpening;
    bool WaitsForTheClose() const override { return true; }
    void EndWait() override { wait.End(TypedResult::ExternalClose()); }
    void FailWait(const std::exception_ptr& error) override { wait.Fail(error); }

    PopupWait<TResult> wait;
  };

  static PopupWait<TResult>& Waiting(WindowOpening& opening) { return static_cast<Opening&>(opening).wait; }

  std::shared_ptr<WindowOpening> MakeOpening(Ovra::Ref<MVVM::ViewModelBase> viewModel) const final {
    return std::make_shared<Opening>(std::move(viewModel));
  }

  void OnGone() final { TrySetPendingResult(TypedResult::Destroyed()); }

  // The wait of the opening that the widgets serve.
  PopupWait<TResult>* Answering() const {
    const std::shared_ptr<WindowOpening> served = this->Openings().Served();
    return served ? &Waiting(*served) : nullptr;
  }

  Ovra::Task<> AnswerAsync(TypedResult answer) {
    // With no opening left to answer, as after one that failed, the answer still closes the popup.
    const std::shared_ptr<WindowOpening> answering = this->Openings().Served();
    if (answering && !Waiting(*answering).Record(std::move(answer))) co_return;
    const Ovra::Ref self(this);
    co_await UIManager::Instance().CloseWindowAsync(this->UIId());
    if (answering) answering->End();  // Unless the close has: the popup was not registered.
  }

  bool TrySetPendingResult(TypedResult result) {
    PopupWait<TResult>* const answering = Answering();
    return answering && answering->Record(std::move(result));
  }
};

}  // namespace Assets::AOTScript::UI
