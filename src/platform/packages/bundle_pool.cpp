#include "platform/packages/bundle_pool.h"

#include <vector>

#include "platform/async/main_thread.h"
#include "platform/base/scope_exit.h"

namespace Ovra {

struct PooledBundle {
  SharedBundle files;
  DecodedAssets decoded;
};

namespace {

// The bundles that a handle needs. Stores that share a bundle share its decoded assets, so that an asset is one object
// whichever template or handle it was loaded through.
class BundleStore final : public AssetStore {
 public:
  explicit BundleStore(std::vector<std::shared_ptr<PooledBundle>> bundles) : _bundles(std::move(bundles)) {}

 private:
  std::optional<SharedBytes> Read(std::string_view location) override {
    const PooledBundle* const bundle = Holder(location);
    if (!bundle) return std::nullopt;
    return bundle->files->find(location)->second;
  }

  DecodedAssets& DecodedFrom(std::string_view location) override {
    PooledBundle* const bundle = Holder(location);
    return bundle ? bundle->decoded : AssetStore::DecodedFrom(location);
  }

  PooledBundle* Holder(std::string_view location) const {
    for (const std::shared_ptr<PooledBundle>& bundle : _bundles) {
      if (bundle->files->contains(location)) return bundle.get();
    }
    return nullptr;
  }

  const std::vector<std::shared_ptr<PooledBundle>> _bundles;
};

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
  std::vector<Task<SharedPooledBundle>> loads;
  for (const std::size_t index : catalog->manifest.BundlesFor(location)) {
    loads.push_back(Acquire(catalog, index, priority, stop));
  }
  co_return std::make_shared<BundleStore>(co_await WhenAll(std::move(loads)));
}

Task<BundlePool::SharedPooledBundle> BundlePool::Acquire(SharedCatalog catalog, std::size_t index,
                                                         std::uint32_t priority, std::stop_token stop) {
  Slot& slot = (*_slots)[catalog->manifest.Bundles()[index].sha256];
  if (SharedPooledBundle bundle = slot.loaded.lock()) co_return bundle;
  const CompletionSource<SharedPooledBundle> result;
  const bool starts = !slot.loading;
  if (starts) {
    slot.loading = result.GetTask();
    slot.demand = std::make_shared<BundleDemand>(priority);
  } else {
    slot.demand->Raise(priority);
    slot.demand->Renew();
  }
  const Task<SharedPooledBundle> loading = *slot.loading;
  const std::shared_ptr<BundleDemand> demand = slot.demand;
  if (starts) Load(catalog, index, demand, result).Forget();  // It may end at once, and with it the slot.
  ++demand->waiting;
  if (!stop.stop_possible()) co_return co_await loading;  // It keeps wanting the bundle.

  const ScopeExit leave([&] {
    if (--demand->waiting == 0 && stop.stop_requested()) demand->Withdraw();
  });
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
