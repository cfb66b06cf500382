#pragma once

#include <string>

#include "platform/async/reactive_property.h"
#include "platform/view/button.h"
#include "platform/view/input_field.h"
#include "ui/ui_popup_base.h"

namespace Hello {

namespace UI = Assets::AOTScript::UI;

class AskNameModel final : public UI::PopupViewModel<std::string> {
 public:
  Ovra::ReactiveProperty<std::string> name;
};

// A popup that answers with the player's name.
class AskName final : public UI::UIPopupBase<AskNameModel, std::string> {
 public:
  static constexpr UI::UIWindowAttribute Attribute{"Assets/000Resource/Main/UI/Prefab/AskName.prefab",
                                                   UI::UILayer::Popup};

 private:
  void ReadFields(const Ovra::FieldReader& fields) override;
  void OnBind() override;
  void Confirm();

  Ovra::Ref<Ovra::InputField> _name;
  Ovra::Ref<Ovra::Button> _ok;
  Ovra::Ref<Ovra::Button> _skip;
};

}  // namespace Hello
