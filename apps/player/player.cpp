#include "player.h"

#include <atomic>
#include <csignal>

#include "assets/asset_bundle_crypto.h"
#include "displays.h"
#include "frame_clock.h"
#include "launch/launcher.h"
#include "platform/base/file.h"
#include "platform/base/scope_exit.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "terminal_log.h"

namespace Ovra::Player {
namespace {

using Assets::AOTScript::AssetBundleCrypto;
using Assets::AOTScript::Launcher;

HostSettings SettingsFor(const Options& options) {
  return {
#ifdef OVRA_DEVELOPMENT_BUILD
      .isDevelopmentBuild = true,
#endif
      .version = OVRA_VERSION,
      .dataPath = std::filesystem::canonical(options.client),
      .persistentDataPath = std::filesystem::canonical(options.data),
  };
}

// A closed terminal is no reason to stop in the middle of an update: its hang-up quits as an interrupt does, and a
// write to it fails quietly. A signal that whoever started the player ignores, as nohup does, stays ignored.
void QuitOnSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (std::signal(signal, [](int) { Application::RequestQuit(); }) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

// The launcher then stays idle for ever, and no game code is there to quit.
bool IsFailedStart(const LogMessage& message) {
  return message.kind <= LogKind::Error && DynamicCast<const Launcher>(message.context);
}

void CreateFirstScene() { SceneObject::Create("Launcher")->AddComponent<Launcher>(); }

void RunFrames(const Options& options, Displays& displays) {
  FrameClock clock;
  while (!Application::QuitRequested() && Time::FrameCount() < options.frames) {
    const double deltaSeconds = clock.WaitForFrame();
    displays.BeforeFrame();
    Engine::Step(deltaSeconds);
    displays.AfterFrame();
  }
  displays.AfterLastFrame();
}

void RunEngine(const Options& options) {
  Engine::Start(SettingsFor(options));
  const ScopeExit quit(Engine::Quit);
  Displays displays(options);
  CreateFirstScene();
  RunFrames(options, displays);
}

}  // namespace

bool Run(const Options& options) {
  QuitOnSignals();
  // Editor simulation needs no key. In the other modes, the first bundle says that it is missing.
  AssetBundleCrypto::TrySetRootKeyFromEnvironment();
  CreateFolders(options.data);

  std::atomic<bool> failed = false;
  const Disposable listening = EngineLog::MessageLogged().Subscribe([&](const LogMessage& message) {
    if (IsFailedStart(message)) Application::RequestQuit();
    if (IsFailedStart(message) || message.kind == LogKind::Exception) failed = true;
    PrintToTerminal(message);
  });
  RunEngine(options);
  return !failed;
}

}  // namespace Ovra::Player
