#include "platform/packages/bundle_pool.h"

#include <algorithm>
#include <vector>

#include "platform/async/main_thread.h"
#include "platform/base/scope_exit.h"

namespace Ovra {

namespace {
class BundleStore;
}  // namespace

struct PooledBundle {
  SharedBundle files;
  // The stores of its files, by the hashes of every bundle that they see, joined. Main thread only.
  std::map<std::string, std::weak_ptr<BundleStore>> stores;
};

namespace {

// The files of a bundle, or of bundles that name each other, and the assets decoded from them. A file of a bundle that
// these depend on is decoded by that bundle's own store, which this one holds. So an asset is one object however it is
// reached, a template keeps just the bundles that it may refer to, and a dependency that changes makes a new store.
class BundleStore final : public AssetStore {
 public:
  BundleStore(std::vector<std::shared_ptr<PooledBundle>> own, std::vector<std::shared_ptr<BundleStore>> dependencies)
      : _own(std::move(own)), _dependencies(std::move(dependencies)) {}

  bool Owns(std::string_view location) const {
    return std::ranges::any_of(_own, [&](const auto& bundle) { return bundle->files->contains(location); });
  }

 private:
  AssetStore& StoreOf(std::string_view location) override {
    for (const std::shared_ptr<BundleStore>& dependency : _dependencies) {
      if (dependency->Owns(location)) return *dependency;
    }
    return *this;
  }

  std::optional<SharedBytes> Read(std::string_view location) override {
    for (const std::shared_ptr<PooledBundle>& bundle : _own) {
      if (const auto file = bundle->files->find(location); file != bundle->files->end()) return file->second;
    }
    return std::nullopt;
  }

  const std::vector<std::shared_ptr<PooledBundle>> _own;
  const std::vector<std::shared_ptr<BundleStore>> _dependencies;  // Directly or not.
};

using Acquired = std::map<std::size_t, std::shared_ptr<PooledBundle>>;  // By their place in the manifest.

// The store of the files of the bundle at `index`, which `bundles` holds with all it depends on. Bundles that depend on
// each other share one store, as each sees the other's files. The key is in the order of the hashes, so that any
// version with the same bundles finds the store.
std::shared_ptr<BundleStore> StoreFor(const Manifest& manifest, std::size_t index, const Acquired& bundles) {
  std::map<std::string, std::size_t> seen;  // By hash.
  for (const std::size_t other : manifest.BundlesFor(index)) seen.emplace(manifest.Bundles()[other].sha256, other);
  std::string key;
  std::vector<std::shared_ptr<PooledBundle>> own;
  std::vector<std::size_t> dependencies;
  for (const auto& [hash, other] : seen) {
    key += hash;
    const std::vector<std::size_t> back = manifest.BundlesFor(other);
    if (std::ranges::find(back, index) != back.end()) {
      own.push_back(bundles.at(other));
    } else {
      dependencies.push_back(other);
    }
  }
  std::map<std::string, std::weak_ptr<BundleStore>>& stores = own.front()->stores;
  if (std::shared_ptr<BundleStore> known = stores[key].lock()) return known;

  std::vector<std::shared_ptr<BundleStore>> dependencyStores;
  for (const std::size_t dependency : dependencies) dependencyStores.push_back(StoreFor(manifest, dependency, bundles));
  auto store = std::make_shared<BundleStore>(std::move(own), std::move(dependencyStores));
  std::erase_if(stores, [](const auto& entry) { return entry.second.expired(); });
  stores[key] = store;
  return store;
}

// Waits for every load, so that no failure goes unobserved, and fails with the first.
template <class T>
Task<std::vector<T>> WhenAll(std::vector<Task<T>> loads) {
  std::vector<T> results;
  std::exception_ptr failure;
  for (const Task<T>& load : loads) {
    try {
      results.push_back(co_await load);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return results;
}

}  // namespace

Task<std::shared_ptr<AssetStore>> BundlePool::OpenStore(SharedCatalog catalog, std::string location,
                                                        std::uint32_t priority, std::stop_token stop) {
  const std::vector<std::size_t> needed = catalog->manifest.BundlesFor(location);
  std::vector<Task<SharedPooledBundle>> loads;
  for (const std::size_t index : needed) loads.push_back(Acquire(catalog, index, priority, stop));
  const std::vector<SharedPooledBundle> loaded = co_await WhenAll(std::move(loads));
  Acquired bundles;
  for (std::size_t i = 0; i < needed.size(); ++i) bundles.emplace(needed[i], loaded[i]);
  co_return StoreFor(catalog->manifest, needed.front(), bundles);
}

Task<BundlePool::SharedPooledBundle> BundlePool::Acquire(SharedCatalog catalog, std::size_t index,
                                                         std::uint32_t priority, std::stop_token stop) {
  Slot& slot = (*_slots)[catalog->manifest.Bundles()[index].sha256];
  if (SharedPooledBundle bundle = slot.loaded.lock()) co_return bundle;
  const CompletionSource<SharedPooledBundle> result;
  const bool starts = !slot.loading;
  if (starts) {
    slot.loading = result.GetTask();
    slot.demand = std::make_shared<BundleDemand>();
  } else {
    slot.demand->Renew();
  }
  const Task<SharedPooledBundle> loading = *slot.loading;
  const std::shared_ptr<BundleDemand> demand = slot.demand;
  demand->Add(priority);
  if (starts) Load(catalog, index, demand, result).Forget();  // It may end at once, and with it the slot.
  if (!stop.stop_possible()) co_return co_await loading;      // It keeps wanting the bundle.

  const ScopeExit leave([&] { demand->Remove(priority, stop.stop_requested()); });
  co_return co_await WithCancellation(loading, stop);
}

Task<> BundlePool::Load(SharedCatalog catalog, std::size_t index, std::shared_ptr<BundleDemand> demand,
                        CompletionSource<SharedPooledBundle> result) {
  const auto self = shared_from_this();
  const std::string hash = catalog->manifest.Bundles()[index].sha256;
  const Task<SharedBundle> files = _source->LoadBundle(catalog, index, std::move(demand));
  co_await files.Ended();

  Slot& slot = (*_slots)[hash];
  slot.loading.reset();
  slot.demand.reset();
  SharedPooledBundle bundle;
  try {
    bundle = {new PooledBundle{.files = files.Result()}, [slots = std::weak_ptr(_slots), hash](PooledBundle* freed) {
                delete freed;
                Forget(slots, hash);
              }};
  } catch (...) {
    _slots->erase(hash);
    result.TrySetError(std::current_exception());
    co_return;
  }
  slot.loaded = bundle;
  result.TrySetResult(std::move(bundle));
}

void BundlePool::Forget(std::weak_ptr<Slots> slots, std::string hash) {
  const auto forget = [slots = std::move(slots), hash = std::move(hash)] {
    const std::shared_ptr<Slots> pool = slots.lock();
    if (!pool) return;
    const auto slot = pool->find(hash);
    if (slot != pool->end() && !slot->second.loading && slot->second.loaded.expired()) pool->erase(slot);
  };
  if (MainThread::IsCurrent()) {
    forget();
  } else {
    MainThread::Post(forget);
  }
}

}  // namespace Ovra
