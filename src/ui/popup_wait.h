#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "platform/async/completion_source.h"
#include "ui/popup_result.h"

namespace Assets::AOTScript::UI {

// The wait for one result of a popup. Anyone may watch it, but of the callers that opened the popup only one gets the
// result, so that a double tap does not buy twice. Whoever ends it keeps it alive for that call. Main thread only.
template <class TResult>
class PopupWait final {
  using TypedResult = PopupResult<TResult>;
  using Source = Ovra::CompletionSource<TypedResult>;

 public:
  // A wait is surplus if its view model had one already. One of the two then belongs to an earlier opening.
  explicit PopupWait(bool isSurplus) : _isSurplus(isSurplus) {}

  // Whether this wait is free, and may be that of an opening whose view model has `other`, or none.
  bool MayStandInFor(const PopupWait* other) const {
    return !_claimant && (!other || other->_claimant || (other->_endedUnanswered && _isSurplus));
  }

  Ovra::Task<TypedResult> Watch() const { return _completionSource.GetTask(); }

  // Displaces an earlier claimant, unless that one has the result already. The loser gets `ExternalClose`.
  Ovra::Task<TypedResult> ClaimAsync() {
    const Source claimant;
    const std::optional<Source> rival = std::exchange(_claimant, claimant);
    if (_hasEnded) co_return rival ? TypedResult::ExternalClose() : Watch().Result();
    if (rival) rival->TrySetResult(TypedResult::ExternalClose());
    co_return co_await claimant.GetTask();
  }

  void Complete(TypedResult result) {
    _endedUnanswered = result.Reason() == PopupCloseReason::ExternalClose;
    End([&](const Source& source) { source.TrySetResult(result); });
  }
  void Fail(const std::exception_ptr& exception) {
    End([&](const Source& source) { source.TrySetError(exception); });
  }

 private:
  void End(auto set) {
    const std::optional<Source> claimant = _claimant;  // A watcher may resume an opening, which then claims.
    _hasEnded = true;
    set(_completionSource);
    if (claimant) set(*claimant);
  }

  const bool _isSurplus;
  bool _hasEnded = false;
  bool _endedUnanswered = false;
  Source _completionSource;
  std::optional<Source> _claimant;
};

}  // namespace Assets::AOTScript::UI
