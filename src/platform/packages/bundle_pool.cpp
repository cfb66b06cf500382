#include "platform/packages/bundle_pool.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/async/main_thread.h"
#include "platform/base/scope_exit.h"

namespace Ovra {

namespace {
class BundleStore;

// What a store sees: its own bundles, and the stores of the bundles that they depend on, each in the order of its
// address. Addresses serve as identities, as a store holds all that its key names, and an entry whose store has gone
// gives way to the next store of that key.
using StoreKey = std::pair<std::vector<const PooledBundle*>, std::vector<const BundleStore*>>;
}  // namespace

struct PooledBundle {
  SharedBundle files;
  // The stores of its files, by what they see, for each set of bundles that depend on each other with this one and
  // where this one comes first. Main thread only.
  std::map<StoreKey, std::weak_ptr<BundleStore>> stores;
};

namespace {

// The files of a bundle, or of bundles that name each other, and the assets decoded from them. A file of a bundle that
// these depend on is decoded by that bundle's own store, which this one holds. So an asset is one object however it is
// reached, a template keeps just the bundles that it may refer to, and a dependency that changes makes a new store.
class BundleStore final : public AssetStore {
 public:
  BundleStore(std::vector<std::shared_ptr<PooledBundle>> own, std::vector<std::shared_ptr<BundleStore>> dependencies)
      : _own(std::move(own)), _dependencies(std::move(dependencies)) {}

 private:
  AssetStore& StoreOf(std::string_view location) override {
    if (OwnFile(location)) return *this;
    std::call_once(_mapped, [this] { MapDependencies(); });
    if (const auto owner = _storeOf.find(location); owner != _storeOf.end()) return *owner->second;
    return FindBelow(location);
  }

  std::optional<SharedBytes> Read(std::string_view location) override {
    if (const SharedBytes* file = OwnFile(location)) return *file;
    return std::nullopt;
  }

  const SharedBytes* OwnFile(std::string_view location) const {
    for (const std::shared_ptr<PooledBundle>& bundle : _own) {
      if (const auto file = bundle->files->find(location); file != bundle->files->end()) return &file->second;
    }
    return nullptr;
  }

  // Maps the files of the stores that these name, which are those that their assets refer to, at the first look-up of
  // a file that these do not hold. Only those: were each store to map every file below it, a chain of stores would
  // hold the square of its length.
  void MapDependencies() {
    for (const std::shared_ptr<BundleStore>& dependency : _dependencies) {
      for (const std::shared_ptr<PooledBundle>& bundle : dependency->_own) {
        for (const auto& [location, bytes] : *bundle->files) _storeOf.emplace(location, dependency.get());
      }
    }
  }

  // The store further below that holds `location`, asking each store once, or this one if none does.
  AssetStore& FindBelow(std::string_view location) {
    std::vector<BundleStore*> pending{this};
    std::set<const BundleStore*> seen{this};
    while (!pending.empty()) {
      BundleStore* store = pending.back();
      pending.pop_back();
      if (store->OwnFile(location)) return *store;
      for (const std::shared_ptr<BundleStore>& dependency : store->_dependencies) {
        if (seen.insert(dependency.get()).second) pending.push_back(dependency.get());
      }
    }
    return *this;
  }

  const std::vector<std::shared_ptr<PooledBundle>> _own;
  const std::vector<std::shared_ptr<BundleStore>> _dependencies;  // Those that its own bundles name directly.
  std::once_flag _mapped;
  // The stores that these name, by the locations of their files, which the bundles that they hold keep. Set once,
  // under `_mapped`.
  std::unordered_map<std::string_view, BundleStore*> _storeOf;
};

// The bundles that a template reaches, in sets that depend on each other, each set after those that it depends on.
class BundleGraph {
 public:
  // `bundles` holds `root` and everything that it depends on, by their places in `manifest`.
  BundleGraph(const Manifest& manifest, const std::map<std::size_t, std::shared_ptr<PooledBundle>>& bundles,
              std::size_t root) {
    std::unordered_map<std::size_t, std::size_t> nodeOf;  // By the place in the manifest.
    for (const auto& [index, bundle] : bundles) {
      nodeOf.emplace(index, _nodes.size());
      _nodes.push_back({.bundle = bundle});
    }
    for (const auto& [index, bundle] : bundles) {
      for (const std::size_t dependency : manifest.Bundles()[index].dependencies) {
        _nodes[nodeOf.at(index)].links.push_back(nodeOf.at(dependency));
      }
    }
    FindSets(nodeOf.at(root));
  }

  // The store of each set, those that it depends on first. Gives the last: that of the root.
  std::shared_ptr<BundleStore> MakeStores() const {
    std::vector<std::shared_ptr<BundleStore>> stores(_sets.size());
    for (std::size_t set = 0; set < _sets.size(); ++set) {
      std::vector<std::shared_ptr<PooledBundle>> own;
      std::vector<std::shared_ptr<BundleStore>> dependencies;
      for (const std::size_t node : _sets[set]) {
        own.push_back(_nodes[node].bundle);
        for (const std::size_t next : _nodes[node].links) {
          if (_nodes[next].set != set) dependencies.push_back(stores[_nodes[next].set]);
        }
      }
      stores[set] = StoreFor(std::move(own), std::move(dependencies));
    }
    return stores.back();
  }

 private:
  struct Node {
    std::shared_ptr<PooledBundle> bundle;
    std::vector<std::size_t> links;
    std::size_t order = Unseen;  // In which the walk first came to it.
    std::size_t lowest = 0;      // The first order that it leads back to, while it is in `open`.
    std::size_t set = Unseen;
  };

  static constexpr std::size_t Unseen = -1;

  // One walk down the links, that ends each set where it finds that nothing below leads back above it (Tarjan's).
  void FindSets(std::size_t root) {
    struct Visit {
      std::size_t node;
      std::size_t link = 0;  // The next to follow.
    };
    std::vector<Visit> path;
    std::vector<std::size_t> open;  // Seen, but in no set yet.
    std::size_t order = 0;
    const auto enter = [&](std::size_t node) {
      _nodes[node].order = _nodes[node].lowest = order++;
      path.push_back({node});
      open.push_back(node);
    };
    enter(root);
    while (!path.empty()) {
      Visit& visit = path.back();
      Node& node = _nodes[visit.node];
      if (visit.link < node.links.size()) {
        const Node& next = _nodes[node.links[visit.link]];
        if (next.order == Unseen) {
          enter(node.links[visit.link++]);  // May move `visit`.
        } else {
          if (next.set == Unseen) node.lowest = std::min(node.lowest, next.order);
          ++visit.link;
        }
        continue;
      }
      const std::size_t done = visit.node;
      path.pop_back();
      if (!path.empty()) {
        Node& above = _nodes[path.back().node];
        above.lowest = std::min(above.lowest, node.lowest);
      }
      if (node.lowest != node.order) continue;
      std::vector<std::size_t>& set = _sets.emplace_back();
      do {
        set.push_back(open.back());
        _nodes[open.back()].set = _sets.size() - 1;
        open.pop_back();
      } while (set.back() != done);
    }
  }

  // The store that sees these, made unless one exists. Bundles that depend on each other share one store, as each
  // sees the other's files.
  static std::shared_ptr<BundleStore> StoreFor(std::vector<std::shared_ptr<PooledBundle>> own,
                                               std::vector<std::shared_ptr<BundleStore>> dependencies) {
    std::ranges::sort(own);
    std::ranges::sort(dependencies);
    const auto [end, last] = std::ranges::unique(dependencies);
    dependencies.erase(end, last);
    StoreKey key;
    for (const auto& bundle : own) key.first.push_back(bundle.get());
    for (const auto& store : dependencies) key.second.push_back(store.get());

    std::map<StoreKey, std::weak_ptr<BundleStore>>& stores = own.front()->stores;
    if (std::shared_ptr<BundleStore> known = stores[key].lock()) return known;
    auto store = std::make_shared<BundleStore>(std::move(own), std::move(dependencies));
    std::erase_if(stores, [](const auto& entry) { return entry.second.expired(); });
    stores[std::move(key)] = store;
    return store;
  }

  std::vector<Node> _nodes;
  std::vector<std::vector<std::size_t>> _sets;  // Of nodes, each after those that it depends on.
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
  const std::vector<std::size_t> needed = catalog->manifest.BundlesFor(location);
  std::vector<Task<SharedPooledBundle>> loads;
  for (const std::size_t index : needed) loads.push_back(Acquire(catalog, index, priority, stop));
  const std::vector<SharedPooledBundle> loaded = co_await WhenAll(std::move(loads));
  std::map<std::size_t, SharedPooledBundle> bundles;
  for (std::size_t i = 0; i < needed.size(); ++i) bundles.emplace(needed[i], loaded[i]);
  co_return BundleGraph(catalog->manifest, bundles, needed.front()).MakeStores();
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
