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

void ViewModelBase::Succeed(ViewModelBase& replaced) {
  _predecessors = std::move(replaced._predecessors);  // Not a chain, which would be freed by recursion.
  _predecessors.emplace_back(&replaced);
}

}  // namespace Assets::AOTScript::UI::MVVM
