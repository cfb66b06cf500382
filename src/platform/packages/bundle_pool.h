#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/engine/asset_store.h"
#include "platform/packages/package_source.h"

namespace Ovra {

// A bundle in memory, and the stores of its files.
struct PooledBundle;

// The bundles of one package that are in memory or on their way there. Each is loaded once, whichever versions name
// it, and freed with the last store that holds it: then the pool forgets it. Stores are shared too: the files of a
// bundle have one store for each graph of bundles that they see. Whoever awaits a task keeps the pool. Main thread
// only.
class BundlePool : public std::enable_shared_from_this<BundlePool> {
 public:
  explicit BundlePool(std::shared_ptr<PackageSource> source) : _source(std::move(source)) {}

  // A store with the file at `location` and everything that it may refer to. Once `stop` is requested, the wait ends
  // with CancelledError, and a bundle that no other load waits for leaves the line that it waits in.
  Task<std::shared_ptr<AssetStore>> OpenStore(SharedCatalog catalog, std::string location, std::uint32_t priority,
                                              std::stop_token stop);

 private:
  using SharedPooledBundle = std::shared_ptr<PooledBundle>;

  struct Slot {
    std::weak_ptr<PooledBundle> loaded;
    std::optional<Task<SharedPooledBundle>> loading;
    std::shared_ptr<BundleDemand> demand;  // While it is loading.
  };
  using Slots = std::map<std::string, Slot>;  // By hash.

  Task<SharedPooledBundle> Acquire(SharedCatalog catalog, std::size_t index, std::uint32_t priority,
                                   std::stop_token stop);
  Task<> Load(SharedCatalog catalog, std::size_t index, std::shared_ptr<BundleDemand> demand,
              CompletionSource<SharedPooledBundle> result);

  // Drops the slot of a bundle that has been freed, unless it is loaded again. Any thread.
  static void Forget(std::weak_ptr<Slots> slots, std::string hash);

  const std::shared_ptr<PackageSource> _source;
  const std::shared_ptr<Slots> _slots = std::make_shared<Slots>();  // Shared with the bundles, which outlive the pool.
};

}  // namespace Ovra
