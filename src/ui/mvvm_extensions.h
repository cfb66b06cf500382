#pragma once

#include <string>

#include "platform/async/reactive_property.h"
#include "platform/view/input_field.h"

namespace Assets::AOTScript::UI::MVVM {

// Bindings between widgets and the properties of a view model. Main thread only.
class MVVMExtensions {
 public:
  MVVMExtensions() = delete;

  // Gives the field the property's text, then has each follow the other until the result is disposed. The binding may
  // outlive either. Throws NullReferenceError without a field.
  static Ovra::Disposable BindTo(const Ovra::Ref<Ovra::InputField>& inputField,
                                 Ovra::ReactiveProperty<std::string>& property);
};

}  // namespace Assets::AOTScript::UI::MVVM
