#include "bootstrap/launch_window.h"

#include "platform/engine/component_registry.h"
#include "platform/engine/field_reader.h"
#include "story.h"
#include "ui/backdrop_stage_service.h"

namespace Hello {

using namespace Ovra;
using Assets::AOTScript::GlobalEvent;

const ComponentTypes<LaunchWindow> componentTypes;

void LaunchModel::OnInitialize(const std::any& /*args*/) {
  Disposables().Add(GlobalEvent::Receive<StoryLine>().Subscribe(
      [this](const StoryLine& line) { story.SetValue(story.Value() + line.text + '\n'); }));
}

Task<> LaunchModel::OfferToTryAgain(std::stop_token stop) {
  const Ref self(this);
  _tryAgain = {};
  tryAgainOffered.SetValue(true);
  co_await WithCancellation(_tryAgain.GetTask(), stop);
  tryAgainOffered.SetValue(false);
}

void LaunchWindow::ReadFields(const FieldReader& fields) {
  fields.Read("backdrop", _backdrop);
  fields.Read("story", _story);
  fields.Read("status", _status);
  fields.Read("bar", _bar);
  fields.Read("quit", _quit);
  fields.Read("tryAgain", _tryAgain);
}

void LaunchWindow::OnBind() {
  LaunchModel& model = *ViewModel();
  Disposables().Add(model.story.Subscribe([this](const std::string& text) { _story->SetText(text); }));
  Disposables().Add(model.status.Subscribe([this](const std::string& text) { _status->SetText(text); }));
  Disposables().Add(model.progress.Subscribe([this](float part) { _bar->SetUpperRightAnchor({part, 1}); }));
  Disposables().Add(_quit->Clicked().Subscribe(Application::RequestQuit));
  Disposables().Add(model.tryAgainOffered.Subscribe([this](bool offered) { _tryAgain->Owner()->SetActive(offered); }));
  Disposables().Add(_tryAgain->Clicked().Subscribe([this] { ViewModel()->TryAgain(); }));
}

Task<> LaunchWindow::OnOpen(std::any args) {
  const Ref self(this);
  co_await UIWindow::OnOpen(args);
  co_await UI::BackdropStageService::EnsureVisibleAsync(_backdrop, DestroyToken());
}

Task<> LaunchWindow::OnClose() {
  UI::BackdropStageService::DetachDisplay(_backdrop);
  return UIWindow::OnClose();
}

}  // namespace Hello
