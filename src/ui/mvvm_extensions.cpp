#include "ui/mvvm_extensions.h"

#include <memory>

namespace Assets::AOTScript::UI::MVVM {

using namespace Ovra;

Disposable MVVMExtensions::BindTo(const Ref<InputField>& inputField, ReactiveProperty<std::string>& property) {
  // Only the property's subscription owns this, so it expires with the property.
  const auto target = std::make_shared<ReactiveProperty<std::string>*>(&property);

  const auto subscriptions = std::make_shared<CompositeDisposable>();
  subscriptions->Add(
      inputField->ValueChanged().Subscribe([weakTarget = std::weak_ptr(target), field = inputField.Get()](auto&&) {
        // Not the text of the notice: if an earlier handler has corrected it, writing it back would never end.
        if (const auto target = weakTarget.lock()) (*target)->SetValue(field->Text());
      }));
  subscriptions->Add(property.Subscribe([inputField, target](const std::string& value) {
    if (inputField && inputField->Text() != value) inputField->SetText(value);
  }));
  return Disposable([subscriptions] { subscriptions->Dispose(); });
}

}  // namespace Assets::AOTScript::UI::MVVM
