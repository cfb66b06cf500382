#include "core/game_log.h"
#include "platform/engine/application.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/waits.h"

using namespace Ovra::Logging;

// Launcher.prefab names this component, so the client creates it as soon as the module is loaded.
class Greeter final : public Ovra::Component {
  void OnCreate() override { Greet(DestroyToken()).Forget(); }

  static Ovra::Task<> Greet(std::stop_token stop) {
    LogSettings::SetCategories(LogCategory::All);
    GameLog::Log("First", "Hello from hot-update code.");
    co_await Ovra::Delay(0.5, stop);
    Ovra::Application::RequestQuit();
  }
};

const Ovra::ComponentTypes<Greeter> componentTypes;
