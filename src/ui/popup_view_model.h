#pragma once

#include <memory>

#include "ui/popup_wait.h"
#include "ui/view_model_base.h"

namespace Assets::AOTScript::UI {

// The base of the view model of a popup that answers with a TResult.
template <class TResult>
class PopupViewModel : public MVVM::ViewModelBase {
 public:
  using ResultType = TResult;

  PopupViewModel() = default;

 private:
  template <class, class>
  friend class UIPopupBase;

  // The latest wait that began while the popup had this view model.
  std::shared_ptr<PopupWait<TResult>> _wait;
};

}  // namespace Assets::AOTScript::UI
