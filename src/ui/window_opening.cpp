#include "ui/window_opening.h"

#include <utility>

#include "platform/base/scope_exit.h"

namespace Assets::AOTScript::UI {

using namespace Ovra;

void WindowOpening::End() {
  if (std::exchange(_hasEnded, true)) return;
  _holdsTheScreen = false;
  const ScopeExit whateverHappens([this] { EndWait(); });
  if (const Ref<MVVM::ViewModelBase> viewModel = std::exchange(_viewModel, nullptr)) {
    viewModel->Destroy();
    try {
      viewModel->Dispose();
    } catch (...) {
      _disposables.Dispose();
      throw;
    }
  }
  _disposables.Dispose();
}

void WindowOpening::Fail(const std::exception_ptr& error) {
  _hasFailed = true;
  _holdsTheScreen = false;
  FailWait(error);
}

}  // namespace Assets::AOTScript::UI
