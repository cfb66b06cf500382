#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/asset_store.h"
#include "platform/packages/package_source.h"

namespace Ovra {

// The bundles of one package that are in memory or on their way there. Each is loaded once, whichever versions name
// it, and freed with the last store that holds it. Whoever awaits a task keeps the pool. Main thread only.
class BundlePool {
 public:
  explicit BundlePool(std::shared_ptr<PackageSource> source) : _source(std::move(source)) {}

  // A store with the file at `location` and everything that it may refer to.
  Task<std::shared_ptr<AssetStore>> OpenStore(SharedCatalog catalog, std::string location, std::uint32_t priority);

 private:
  struct Slot {
    std::weak_ptr<const BundleContent> loaded;
    std::optional<Task<SharedBundle>> loading;
  };

  Task<SharedBundle> Acquire(SharedCatalog catalog, std::size_t index, std::uint32_t priority);

  const std::shared_ptr<PackageSource> _source;
  std::map<std::string, Slot> _slots;                        // By hash.
  std::map<std::string, std::weak_ptr<AssetStore>> _stores;  // By the hashes of their bundles, joined.
};

}  // namespace Ovra
