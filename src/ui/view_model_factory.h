#pragma once

#include <memory>

#include "ui/ui_window.h"

namespace Assets::AOTScript::UI {

// Makes the view model of an opening. Main thread only.
class ViewModelFactory final {
 public:
  // The view model is neither bound to the window nor initialised yet. Throws ArgumentNullError without a window.
  Ovra::Ref<MVVM::ViewModelBase> CreateForWindow(const Ovra::Ref<UIWindow<>>& window,
                                                 std::shared_ptr<ICloseRequestHandler> closeRequestHandler) const;
};

}  // namespace Assets::AOTScript::UI
