#include "main/ask_name.h"

#include "platform/base/text.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/field_reader.h"
#include "platform/view/event_system.h"
#include "story.h"
#include "ui/mvvm_extensions.h"

namespace Hello {
namespace {

using namespace Ovra;

const ComponentTypes<AskName> componentTypes;

// Takes the same way in as a keyboard.
Routine TypeAnswer(std::string answer) {
  co_yield nullptr;
  EventSystem::TypeText(answer);
  EventSystem::PressKey(EditKey::Enter);
}

}  // namespace

void AskName::ReadFields(const FieldReader& fields) {
  fields.Read("name", _name);
  fields.Read("ok", _ok);
  fields.Read("skip", _skip);
}

void AskName::OnBind() {
  Disposables().Add(UI::MVVM::MVVMExtensions::BindTo(_name, ViewModel()->name));
  Disposables().Add(_name->Submitted().Subscribe([this](const std::string&) { Confirm(); }));
  Disposables().Add(_ok->Clicked().Subscribe([this] { Confirm(); }));
  Disposables().Add(_skip->Clicked().Subscribe([this] { CancelAsync().Forget(); }));

  EventSystem::Select(_name);
  if (const char* answer = UnattendedAnswer()) StartRoutine(TypeAnswer(answer));
}

void AskName::Confirm() {
  const std::string name(Trim(ViewModel()->name.Value()));
  if (!name.empty()) ConfirmAsync(name).Forget();
}

}  // namespace Hello
