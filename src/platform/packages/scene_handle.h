#pragma once

#include <optional>

#include "platform/async/request_order.h"
#include "platform/engine/scenes.h"
#include "platform/packages/asset_handle.h"

namespace Ovra {

// Whether a scene simulates physics apart from the others. The engine has no physics, so none does.
enum class ScenePhysicsMode { None };

// The load of one scene. It is done once the scene is in place, and then holds nothing. Main thread only.
//
// Scenes take their places in the order in which they are activated, across all packages, whatever order they load in.
// One in single mode waits for no earlier one, since it replaces them: those that are not in place yet fail as
// overtaken.
class SceneHandle final : public Operation {
 public:
  // Whether the scene is loaded and waits for `Activate`.
  bool IsHeld() const { return _held; }

  // Lets the scene take its place: inside this call if it is held and its turn has come, else as soon as it has.
  void Activate();

 private:
  friend class Package;

  explicit SceneHandle(LoadSceneMode mode) : _mode(mode) {}

  // For the end of the caller's last reference: unless it was activated, the load ends as failed, and whatever it
  // alone waits for is not read or downloaded.
  void Abandon();

  Task<> Place(Task<LoadedAsset> load);
  void OnDone() override { _turn.reset(); }

  const LoadSceneMode _mode;
  bool _held = false;
  std::optional<RequestOrder::Turn> _turn;  // From its activation until it is done.
  CompletionSource<> _activation;
  std::stop_source _stop;  // Requested by `Abandon`.
};

}  // namespace Ovra
