#pragma once

#include <algorithm>
#include <concepts>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "ui/popup_view_model.h"
#include "ui/popup_wait.h"
#include "ui/ui_manager.h"

namespace Assets::AOTScript::UI {

// A window that ends with a typed answer. Its widgets call `ConfirmAsync` or `CancelAsync`, and whoever opened it with
// `UIManager::OpenPopupAsync` gets the result. Main thread only.
//
// Each opening through the manager has a wait of its own, made before its `OnOpen`, which ends exactly once. An opening
// comes to hold the screen when the base step binds its view model, or else when its `OnOpen` ends well. The answer
// goes to the one that came to hold it last, or while none has, to the latest that runs: never to a caller whose view
// model has left the screen, nor to one whose opening fails before it binds. Once an opening has ended well, those
// that began before it end with the answer recorded for them, or else `ExternalClose`. One that fails ends with its
// failure, and a close ends them all.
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
  // The wait that would get the answer now, or that got it last. Before the first opening, `OpenFailed`.
  Ovra::Task<TypedResult> WaitResultAsync() const {
    if (const Wait wait = Answering()) return wait->Watch();
    if (_lastAnswering) return _lastAnswering->Watch();
    return []() -> Ovra::Task<TypedResult> { co_return TypedResult::OpenFailed(); }();
  }

  Ovra::Task<> OnClose() override {
    TrySetPendingResult(TypedResult::ExternalClose());
    return UIWindow<TVM>::OnClose();
  }

  void OnDestroyWindow() override {
    const bool recorded = TrySetPendingResult(TypedResult::Destroyed());
    UIWindow<TVM>::OnDestroyWindow();
    if (recorded) EndAll(TypedResult::Destroyed());
  }

 protected:
  UIPopupBase() = default;

  // Record the answer and close the popup, unless a result is recorded already. They fail if the close does.
  Ovra::Task<> ConfirmAsync(TResult value) { return AnswerAsync(TypedResult::Confirm(std::move(value))); }
  Ovra::Task<> CancelAsync() { return AnswerAsync(TypedResult::Cancel()); }

 private:
  struct Opening {
    Wait wait;
    const MVVM::ViewModelBase* viewModel;  // Only to know it by: a later opening may have freed it.
    int heldFrom = 0;                      // When it first held the screen, or 0.
  };

  std::shared_ptr<void> BeginOpening(const MVVM::ViewModelBase& viewModel) final {
    return _openings.emplace_back(std::make_shared<PopupWait<TResult>>(), &viewModel).wait;
  }

  void OnBound(const MVVM::ViewModelBase& viewModel) final {
    const auto bound = std::ranges::find(_openings.rbegin(), _openings.rend(), &viewModel, &Opening::viewModel);
    if (bound != _openings.rend()) Hold(*bound);
  }

  void EndOpening(const std::shared_ptr<void>& opening, const std::exception_ptr& error) final {
    const auto ended = std::ranges::find(_openings, opening, &Opening::wait);
    if (ended == _openings.end()) return;  // A close has ended it, or a later opening.
    if (error) {
      const Wait failed = ended->wait;
      _openings.erase(ended);
      return failed->Fail(error);
    }
    Hold(*ended);
    // Out of the list first: a waiter that resumes may open the popup again.
    std::vector<Opening> earlier(std::make_move_iterator(_openings.begin()), std::make_move_iterator(ended));
    _openings.erase(_openings.begin(), ended);
    for (const Opening& displaced : earlier) displaced.wait->End(TypedResult::ExternalClose());
  }

  void OnReleasedAfterClose() final { EndAll(TypedResult::ExternalClose()); }
  void OnCloseFailed(const std::exception_ptr& exception) final {
    RememberAnswering();
    for (const Opening& opening : std::exchange(_openings, {})) opening.wait->Fail(exception);
  }
  void OnGone() final { EndAll(TypedResult::Destroyed()); }

  void Hold(Opening& opening) {
    if (!opening.heldFrom) opening.heldFrom = ++_holds;
  }

  // The one that came to hold the screen last, or else the latest.
  Wait Answering() const {
    const auto holding = std::ranges::max_element(_openings, {}, &Opening::heldFrom);
    if (holding != _openings.end() && holding->heldFrom) return holding->wait;
    return _openings.empty() ? nullptr : _openings.back().wait;
  }

  Ovra::Task<> AnswerAsync(TypedResult answer) {
    const Wait answering = Answering();
    if (!TrySetPendingResult(std::move(answer))) co_return;
    const Ovra::Ref self(this);
    co_await UIManager::Instance().CloseWindowAsync(this->UIId());
    if (!answering->HasEnded()) EndOne(answering);  // The popup was not registered, so the close did nothing.
  }

  bool TrySetPendingResult(TypedResult result) {
    const Wait wait = Answering();
    return wait && wait->Record(std::move(result));
  }

  // The answering one with `fallback` if nothing is recorded for it, the others with `ExternalClose`.
  void EndAll(TypedResult fallback) {
    const Wait answering = RememberAnswering();
    for (const Opening& opening : std::exchange(_openings, {})) {
      opening.wait->End(opening.wait == answering ? fallback : TypedResult::ExternalClose());
    }
  }

  // Also for `WaitResultAsync`, for when they have all ended.
  Wait RememberAnswering() {
    const Wait answering = Answering();
    if (answering) _lastAnswering = answering;
    return answering;
  }

  void EndOne(const Wait& wait) {
    std::erase_if(_openings, [&](const Opening& opening) { return opening.wait == wait; });
    _lastAnswering = wait;
    wait->End(TypedResult::ExternalClose());
  }

  std::vector<Opening> _openings;  // Those whose wait has not ended, in the order they began.
  Wait _lastAnswering;
  int _holds = 0;
};

}  // namespace Assets::AOTScript::UI
