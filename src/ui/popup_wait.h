#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "platform/async/completion_source.h"
#include "ui/popup_result.h"

namespace Assets::AOTScript::UI {

// The wait of one opening of a popup: it ends once, with the first result recorded for it. Main thread only.
template <class TResult>
class PopupWait final {
  using TypedResult = PopupResult<TResult>;

 public:
  Ovra::Task<TypedResult> Watch() const { return _completionSource.GetTask(); }

  bool HasEnded() const { return _hasEnded; }

  // False, changing nothing, if a result is recorded already or the wait has ended.
  bool Record(TypedResult result) {
    if (_hasEnded || _recorded) return false;
    _recorded = std::move(result);
    return true;
  }

  // With the recorded result, or else `fallback`.
  void End(TypedResult fallback) {
    if (std::exchange(_hasEnded, true)) return;
    _completionSource.TrySetResult(_recorded ? *_recorded : std::move(fallback));
  }

  void Fail(const std::exception_ptr& exception) {
    if (!std::exchange(_hasEnded, true)) _completionSource.TrySetError(exception);
  }

 private:
  std::optional<TypedResult> _recorded;
  bool _hasEnded = false;
  Ovra::CompletionSource<TypedResult> _completionSource;
};

}  // namespace Assets::AOTScript::UI
