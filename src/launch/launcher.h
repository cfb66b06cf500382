#pragma once

#include "core/asset_package_config.h"
#include "platform/async/task.h"
#include "platform/engine/component.h"

namespace Assets::AOTScript {

// Starts the client. The first scene holds exactly one.
//
// It activates the bootstrap package, loads the code that this lists and instantiates the bootstrap launcher object,
// whose hot-update code takes over. A failure is logged once, with this component as its context, and nothing is tried
// again. Destroying the launcher's object ends the start-up silently.
class Launcher final : public Ovra::Component {
 private:
  void OnCreate() override;
  void OnQuit() override;
  Ovra::Task<> StartLauncherFlow();

  Ovra::Ref<AssetPackageConfig> _config;
};

}  // namespace Assets::AOTScript
