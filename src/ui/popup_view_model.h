#pragma once

#include "ui/view_model_base.h"

namespace Assets::AOTScript::UI {

// The base of the view model of a popup that answers with a TResult.
template <class TResult>
class PopupViewModel : public MVVM::ViewModelBase {
 public:
  using ResultType = TResult;

  PopupViewModel() = default;
};

}  // namespace Assets::AOTScript::UI
