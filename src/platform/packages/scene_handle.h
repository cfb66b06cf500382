#pragma once

#include "platform/engine/scenes.h"
#include "platform/packages/asset_handle.h"

namespace Ovra {

// Whether a scene simulates physics apart from the others. The engine has no physics, so none does.
enum class ScenePhysicsMode { None };

// The load of one scene. It is done once the scene is in place, and then holds nothing. Main thread only.
class SceneHandle final : public Operation {
 public:
  // Whether the scene is loaded and waits for `Activate`.
  bool IsHeld() const { return _held; }

  // Lets the scene take its place: inside this call if it is held, else as soon as it is loaded.
  void Activate() { _activation.TrySetResult(); }

 private:
  friend class Package;

  Task<> Place(Task<LoadedAsset> load, LoadSceneMode mode);

  bool _held = false;
  CompletionSource<> _activation;
};

}  // namespace Ovra
