#pragma once

#include <cstdint>

#include "platform/engine/scenes.h"
#include "platform/packages/asset_handle.h"

namespace Ovra {

// Whether a scene simulates physics apart from the others. The engine has no physics, so none does.
enum class ScenePhysicsMode { None };

// The load of one scene. It is done once the scene is in place, and then holds nothing. Main thread only.
//
// Of the scenes in single mode, the one that was activated last stays: one that it has overtaken fails.
class SceneHandle final : public Operation {
 public:
  // Whether the scene is loaded and waits for `Activate`.
  bool IsHeld() const { return _held; }

  // Lets the scene take its place: inside this call if it is held, else as soon as it is loaded.
  void Activate();

 private:
  friend class Package;

  Task<> Place(Task<LoadedAsset> load, LoadSceneMode mode);

  bool _held = false;
  std::uint64_t _turn = 0;  // Scenes are numbered as they are activated, across all packages.
  CompletionSource<> _activation;
};

}  // namespace Ovra
