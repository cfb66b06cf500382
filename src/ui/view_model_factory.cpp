/*
 * Lets the window make its own view model through the virtual `CreateViewModel`, so that no
 * concrete type is needed here, and gives it the close handler before returning it.
 */
#include "ui/view_model_factory.h"

#include <utility>

#include "platform/base/error.h"

namespace Assets::AOTScript::UI {

using namespace Ovra;

Ref<MVVM::ViewModelBase> ViewModelFactory::CreateForWindow(
    const Ref<UIWindow<>>& window, std::shared_ptr<ICloseRequestHandler> closeRequestHandler) const {
  if (!window) throw ArgumentNullError("window");
  const Ref<MVVM::ViewModelBase> viewModel = window->CreateViewModel();
  if (!viewModel) throw InvalidOperationError("[UI] Create ViewModel failed: " + window->ClassName());
  viewModel->InjectCloseHandler(std::move(closeRequestHandler));
  return viewModel;
}

}  // namespace Assets::AOTScript::UI
