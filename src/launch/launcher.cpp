/*
 * Runs the client's start: the synchronous part in `OnCreate` prepares logging, the configuration
 * and the package manager, then the coroutine does the loading. Its stages depend on one another,
 * so the first error ends the chain. `_config` links the two parts: it is set before the coroutine
 * starts and read in it after the waits.
 */
#include "launch/launcher.h"

#include <string>

#include "assets/asset_package_manager.h"
#include "core/app_const.h"
#include "core/debug_log_core.h"
#include "core/game_log.h"
#include "launch/aot_collection_bridge.h"
#include "launch/client_instance_guard.h"
#include "launch/hot_update_package_launcher.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/resources.h"

namespace Assets::AOTScript {

using namespace Ovra;
using Asset::HotUpdatePackageLauncher;
using Asset::PackageLaunchSettings;
using Diagnostics::DebugLogCore;

namespace {

const ComponentTypes<Launcher> componentTypes;

}  // namespace

void Launcher::OnCreate() {
  DebugLogCore::Install();
  AotCollectionBridge::EnsureRegistered();
  ClientInstanceGuard::TryAcquire();

  _config = Resources::Load<AssetPackageConfig>(PackageLaunchSettings::ConfigResourcePath);
  // Thrown before anything uses the configuration, so no start-up coroutine runs without one.
  if (!_config) {
    throw InvalidOperationError(Format("The build configuration is missing: the client has no resource '{}'.",
                                       PackageLaunchSettings::ConfigResourcePath));
  }
  AppConst::Init(*_config);
  AssetPackageManager::Instance().Init();
  // Nobody awaits this task, which is why it catches and logs its errors itself.
  StartLauncherFlow().Forget();
}

void Launcher::OnQuit() { ClientInstanceGuard::Release(); }

Task<> Launcher::StartLauncherFlow() {
  // Held in the coroutine across the waits, since `_config` and `this` are used after them.
  const Ref self(this);
  const std::stop_token stop = Owner()->DestroyToken();
  try {
    // The package comes first because the later steps read from it, then the metadata, then the
    // modules, and last the object, whose code is in those modules.
    co_await AssetPackageManager::Instance().InitializeBootstrapPackageForLaunchAsync(stop);
    const std::string packageName = _config->GetBootstrapPackageName();
    co_await HotUpdatePackageLauncher::LoadMetadataAssembliesFromManifestAsync(
        std::string(PackageLaunchSettings::BootstrapMetadataManifestLocation), packageName, stop);
    co_await HotUpdatePackageLauncher::LoadAssembliesFromManifestAsync(
        std::string(PackageLaunchSettings::BootstrapDllManifestLocation), packageName, stop);
    co_await HotUpdatePackageLauncher::InstantiateLauncherAsync(
        std::string(PackageLaunchSettings::BootstrapLauncherLocation), _config->GetBootstrapPackageName(), stop);
  } catch (const CancelledError&) {
    // The launcher's object is gone, or the client is quitting. Neither is a failure.
  } catch (...) {
    // Cancellation has its own handler above, so it never reaches this log entry.
    const std::string error = FullTextOf(std::current_exception());
    Logging::GameLog::LogError("Launcher", Format("[Launcher] Bootstrap launcher chain failed: {0}", error), this);
  }
}

}  // namespace Assets::AOTScript
