#include "platform/packages/bundle_pool.h"

#include <vector>

namespace Ovra {
namespace {

class BundleStore final : public AssetStore {
 public:
  explicit BundleStore(std::vector<SharedBundle> bundles) : _bundles(std::move(bundles)) {}

 private:
  std::optional<SharedBytes> Read(std::string_view location) override {
    for (const SharedBundle& bundle : _bundles) {
      if (const auto file = bundle->find(location); file != bundle->end()) return file->second;
    }
    return std::nullopt;
  }

  const std::vector<SharedBundle> _bundles;
};

// Waits for every load, so that no failure goes unobserved, and fails with the first.
Task<std::vector<SharedBundle>> WhenAll(std::vector<Task<SharedBundle>> loads) {
  std::vector<SharedBundle> bundles;
  std::exception_ptr failure;
  for (const Task<SharedBundle>& load : loads) {
    try {
      bundles.push_back(co_await load);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return bundles;
}

}  // namespace

Task<std::shared_ptr<AssetStore>> BundlePool::OpenStore(SharedCatalog catalog, std::string location,
                                                        std::uint32_t priority) {
  std::vector<Task<SharedBundle>> loads;
  std::string key;
  for (const std::size_t index : catalog->manifest.BundlesFor(location)) {
    loads.push_back(Acquire(catalog, index, priority));
    key += catalog->manifest.Bundles()[index].sha256;
  }
  std::vector<SharedBundle> bundles = co_await WhenAll(std::move(loads));

  // Handles share a store, and with it the assets that it has decoded.
  std::shared_ptr<AssetStore> store = _stores[key].lock();
  if (!store) _stores[key] = store = std::make_shared<BundleStore>(std::move(bundles));
  co_return store;
}

Task<SharedBundle> BundlePool::Acquire(SharedCatalog catalog, std::size_t index, std::uint32_t priority) {
  Slot& slot = _slots[catalog->manifest.Bundles()[index].sha256];
  if (SharedBundle bundle = slot.loaded.lock()) co_return bundle;
  if (slot.loading) co_return co_await Task(*slot.loading);

  const Task<SharedBundle> load = _source->LoadBundle(catalog, index, priority);
  slot.loading = load;
  co_await load.Ended();
  slot.loading.reset();
  slot.loaded = load.Result();
  co_return load.Result();
}

}  // namespace Ovra
