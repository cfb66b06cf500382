/*
 * Holds the parts of a window that need no knowledge of its view model's class. An opening starts
 * in `SetViewModel`, which refuses a view model of the wrong type, lets the virtual `MakeOpening`
 * choose the kind of record, and begins it in `Openings()`.
 */
#include "ui/ui_window.h"

#include <utility>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/type_name.h"

namespace Assets::AOTScript::UI {

using namespace Ovra;

void UIWindow<>::SetAnchor(Vector2 max, Vector2 min) {
  const auto rectangle = RequireRectangle();
  rectangle->SetUpperRightAnchor(max);
  rectangle->SetLowerLeftAnchor(min);
}

std::shared_ptr<WindowOpening> UIWindow<>::SetViewModel(const Ref<MVVM::ViewModelBase>& viewModel) {
  if (!viewModel.Get() || !IsWindowsViewModel(*viewModel)) ThrowWrongViewModel(viewModel);
  if (const auto& latest = Openings().Latest(); latest && viewModel == latest->ViewModel()) return latest;
  return MakeOpening(viewModel)->Begin(Openings());
}

std::shared_ptr<WindowOpening> UIWindow<>::MakeOpening(Ref<MVVM::ViewModelBase> viewModel) const {
  return std::make_shared<WindowOpening>(std::move(viewModel));
}

void UIWindow<>::ThrowWrongViewModel(const Ref<MVVM::ViewModelBase>& viewModel) const {
  const MVVM::ViewModelBase* const given = viewModel.Get();
  // A missing view model ends here too and is reported with an empty vm, since `typeid` on a null
  // pointer would throw an error of its own.
  throw InvalidOperationError(Format("开启 UI 时传入的 ViewModel 不是目标 UI 的 ViewModel。window={}, vm={}",
                                     ClassName(), given ? FullTypeName(typeid(*given)) : ""));
}

void UIWindow<>::ThrowNoViewModel() const {
  throw InvalidOperationError("窗口打开前未设置 ViewModel。window=" + ClassName());
}

}  // namespace Assets::AOTScript::UI
