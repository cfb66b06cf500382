#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/engine/asset_store.h"
#include "platform/engine/scene_object.h"
#include "platform/packages/manifest.h"
#include "platform/packages/operation.h"

namespace Ovra {

// The bundle that holds an asset, as its manifest knows it. A copy, so that a handle does not keep the manifest.
struct HoldingBundle {
  std::string sha256;
  bool holdsOthers = false;  // Files besides the asset's, which a later load may want from the same opening.
};

// An asset, the store that keeps its bundles in memory, and the bundle that holds it.
struct LoadedAsset {
  std::shared_ptr<AssetStore> store;
  Ref<Object> asset;
  std::optional<HoldingBundle> bundle;
};

// The load of one asset. It keeps the asset's bundles in memory until it is released or destroyed. Main thread only.
class AssetHandle final : public Operation {
 public:
  // True until it is released.
  bool IsValid() const { return !_released; }

  // Nothing unless the load has succeeded, the asset is a T and the handle is valid.
  template <class T = Object>
  Ref<T> AssetObject() const {
    return _loaded.asset.As<T>();
  }

  // The bundle that holds the asset. Null unless the load has succeeded and the handle is valid.
  const HoldingBundle* Bundle() const { return _loaded.bundle ? &*_loaded.bundle : nullptr; }

  // A copy of the loaded `ObjectTemplate`, as a new root. Nothing if there is no template, or if it cannot be built,
  // and then the engine log says why.
  Ref<SceneObject> Instantiate() const;

  // A load in progress ends as failed, and its waiters resume inside the call. What it alone waited for is not read or
  // downloaded. Later calls do nothing.
  void Release();

 private:
  friend class Package;

  Task<> Keep(Task<LoadedAsset> load);

  bool _released = false;
  LoadedAsset _loaded;
  std::stop_source _stop;  // Requested by `Release`.
};

}  // namespace Ovra
