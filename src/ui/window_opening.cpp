#include "ui/window_opening.h"

#include <utility>

#include "platform/base/error.h"
#include "platform/base/scope_exit.h"
#include "platform/engine/engine_log.h"
#include "ui/ui_base.h"

namespace Assets::AOTScript::UI {

using namespace Ovra;

std::shared_ptr<WindowOpening> WindowOpening::Begin(UIBase& window) {
  _window = &window;
  window.KeepOpening(shared_from_this());
  return shared_from_this();
}

Task<bool> WindowOpening::ShowAsync(std::any args) {
  const auto self = shared_from_this();
  const Ref<UIBase> window(_window);
  ++window->_openStepsRunning;
  const ScopeExit stepEnded([&window] { --window->_openStepsRunning; });
  try {
    window->Owner()->GetTransform()->SetAsLastSibling();
    co_await window->OnOpen(std::move(args));
  } catch (...) {
    AddPlaceToCurrentError([&window] { return EngineLog::PlaceOf(*window); });
    Fail(std::current_exception());
    throw;
  }
  co_return HoldTheScreen();
}

bool WindowOpening::HoldTheScreen() {
  if (_hasEnded || _hasFailed) return false;
  _holdsTheScreen = true;
  UIBase::EndAll(_window->TakeOpeningsBefore(*this));
  return !_hasEnded;
}

void WindowOpening::Fail(const std::exception_ptr& error) {
  _hasFailed = true;
  _holdsTheScreen = false;
  FailWait(error);
}

void WindowOpening::FailWithClose(const std::exception_ptr& error) {
  if (WaitsForTheClose()) Fail(error);
}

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

}  // namespace Assets::AOTScript::UI
