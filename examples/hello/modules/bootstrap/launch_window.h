#pragma once

#include <string>

#include "platform/async/completion_source.h"
#include "platform/async/reactive_property.h"
#include "platform/view/button.h"
#include "platform/view/raw_image.h"
#include "platform/view/text_graphic.h"
#include "ui/ui_window.h"
#include "ui/ui_window_attribute.h"

namespace Hello {

namespace UI = Assets::AOTScript::UI;
using Settings = Assets::AOTScript::Asset::PackageLaunchSettings;

class LaunchModel final : public UI::MVVM::ViewModelBase {
 public:
  Ovra::ReactiveProperty<std::string> story;
  Ovra::ReactiveProperty<std::string> status;
  Ovra::ReactiveProperty<float> progress;  // From 0 to 1.
  Ovra::ReactiveProperty<bool> tryAgainOffered;

  void OnInitialize(const std::any& args) override;

  // Shows the player a way to try again, and ends once they take it.
  Ovra::Task<> OfferToTryAgain(std::stop_token stop);
  void TryAgain() { _tryAgain.TrySetResult(); }

 private:
  Ovra::CompletionSource<> _tryAgain;
};

// The story so far, a progress bar and, once an update has failed, a button to try again, over the backdrop.
class LaunchWindow final : public UI::UIWindow<LaunchModel> {
 public:
  static constexpr UI::UIWindowAttribute Attribute{Settings::BootstrapLaunchWindowLocation, UI::UILayer::Background,
                                                   Settings::BootstrapPackageName};

  Ovra::Task<> OnOpen(std::any args) override;
  Ovra::Task<> OnClose() override;

 private:
  void ReadFields(const Ovra::FieldReader& fields) override;
  void OnBind() override;

  Ovra::Ref<Ovra::RawImage> _backdrop;
  Ovra::Ref<Ovra::TextGraphic> _story;
  Ovra::Ref<Ovra::TextGraphic> _status;
  Ovra::Ref<Ovra::RectangleTransform> _bar;
  Ovra::Ref<Ovra::Button> _quit;
  Ovra::Ref<Ovra::Button> _tryAgain;
};

}  // namespace Hello
