/*
 * Carries one opening of a window from its open step to its end and keeps the window's list of
 * openings in step. `Begin` lists it, `ShowAsync` awaits the open step and then claims the screen,
 * and that claim ends the openings listed before it. Ending runs disposals and resumes waiters
 * that may call back in here, so openings leave the list before that work starts.
 */
#include "ui/window_opening.h"

#include <algorithm>
#include <utility>

#include "platform/base/error.h"
#include "platform/engine/engine_log.h"
#include "ui/ui_base.h"

namespace Assets::AOTScript::UI {

using namespace Ovra;

std::shared_ptr<WindowOpening> WindowOpening::Begin(WindowOpenings& openings) {
  _openings = &openings;
  openings.Keep(shared_from_this());
  return shared_from_this();
}

Task<bool> WindowOpening::ShowAsync(std::any args) {
  // The opening may end and leave the list while the step is suspended, so the coroutine holds it
  // itself.
  const auto self = shared_from_this();
  const Ref<UIBase> window(&_openings->Window());
  const auto stepRuns = _openings->CountStep();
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
  // Set before the earlier ones end, so that `Served` already answers with this opening if their
  // clean-up asks.
  _holdsTheScreen = true;
  _openings->EndBefore(*this);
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
  if (_openings) _openings->Forget(*this);
  // Runs last, also when a disposal below throws, so the caller is not left waiting.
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

std::shared_ptr<WindowOpening> WindowOpenings::Served() const {
  std::shared_ptr<WindowOpening> served;
  // With A failed and neither B nor C holding the screen, C is served; once B holds it, B is.
  for (const auto& opening : _openings) {
    if (opening->HoldsTheScreen()) return opening;
    if (!opening->HasFailed()) served = opening;
  }
  return served;
}

void WindowOpenings::Keep(std::shared_ptr<WindowOpening> opening) {
  _openings.push_back(opening);
  _latest = std::move(opening);
}

void WindowOpenings::Forget(const WindowOpening& opening) {
  std::erase_if(_openings, [&opening](const auto& kept) { return kept.get() == &opening; });
}

void WindowOpenings::EndBefore(const WindowOpening& opening) {
  const auto found = std::ranges::find(_openings, &opening, &std::shared_ptr<WindowOpening>::get);
  // Given B of A, B, C, only A ends. The copy keeps the entries alive once they are erased.
  std::vector<std::shared_ptr<WindowOpening>> earlier(_openings.begin(), found);
  _openings.erase(_openings.begin(), found);
  End(earlier);
}

void WindowOpenings::EndAll() { End(std::exchange(_openings, {})); }

void WindowOpenings::FailWithClose(const std::exception_ptr& error) {
  for (const auto& opening : std::vector(_openings)) opening->FailWithClose(error);  // A waiter may open it again.
}

void WindowOpenings::ClearSubscriptions() {
  for (const auto& opening : std::vector(_openings)) opening->Disposables().Clear();  // A clean-up may open it.
}

void WindowOpenings::End(const std::vector<std::shared_ptr<WindowOpening>>& openings) {
  std::exception_ptr error;
  for (const auto& opening : openings) {
    try {
      opening->End();
    } catch (...) {
      // The rest are still ended after an error; later errors are dropped.
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace Assets::AOTScript::UI
