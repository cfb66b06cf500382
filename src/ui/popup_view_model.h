#pragma once

#include <optional>

#include "platform/async/completion_source.h"
#include "ui/popup_result.h"
#include "ui/view_model_base.h"

namespace Assets::AOTScript::UI {

// The base of the view model of a popup that answers with a TResult.
template <class TResult>
class PopupViewModel : public MVVM::ViewModelBase {
 public:
  using ResultType = TResult;

  PopupViewModel() = default;

 private:
  friend class UIManager;
  template <class, class>
  friend class UIPopupBase;

  // The wait of the opening that this view model serves. By the time that opening has finished, the popup's own
  // current wait may be a later one's.
  std::optional<Ovra::CompletionSource<PopupResult<TResult>>> _wait;
};

}  // namespace Assets::AOTScript::UI
