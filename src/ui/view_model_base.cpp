/*
 * Keeps the close handler until `Dispose`, which drops it first, so that the disposables already
 * find none.
 */
#include "ui/view_model_base.h"

#include <utility>

namespace Assets::AOTScript::UI::MVVM {

void ViewModelBase::InjectCloseHandler(std::shared_ptr<ICloseRequestHandler> closeHandler) {
  _closeRequestHandler = std::move(closeHandler);
}

void ViewModelBase::Dispose() {
  _closeRequestHandler = nullptr;
  _disposables.Dispose();
}

}  // namespace Assets::AOTScript::UI::MVVM
