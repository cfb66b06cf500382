#include "platform/engine/asset_store.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/scope_exit.h"
#include "platform/base/type_name.h"

namespace Ovra {

// A decode under way, on the thread that runs it.
struct AssetStore::Decoding {
  std::string location;
  std::thread::id thread = std::this_thread::get_id();
};

// Which decodes wait for which, across every store, so that a load that would wait for itself fails in its place: an
// asset whose decode loads what it names may name itself, directly or through others, and on one thread or several.
// Any thread.
class AssetStore::DecodeWaits {
 public:
  using SharedDecoding = std::shared_ptr<const Decoding>;

  static DecodeWaits& Instance() {
    static auto& waits = MakeImmortal<DecodeWaits>();
    return waits;
  }

  // This thread decodes that file, from inside what it decodes already.
  void Begin(const SharedDecoding& decoding) {
    Lock lock(_mutex);
    _threads[decoding->thread].decoding.push_back(decoding.get());
  }

  void End(const SharedDecoding& decoding) {
    Lock lock(_mutex);
    Thread& thread = _threads.at(decoding->thread);
    thread.decoding.pop_back();
    if (thread.decoding.empty()) _threads.erase(decoding->thread);
  }

  // This thread waits for that decode, until `Resume`. Throws InvalidDataError naming the files of the loop if that
  // decode waits for one that this thread runs.
  void Wait(SharedDecoding awaited) {
    Lock lock(_mutex);
    const std::thread::id self = std::this_thread::get_id();
    std::string loop;
    // Each thread waits for one decode at most, and no wait that closes a loop begins, so this ends.
    for (const Decoding* next = awaited.get(); next;) {
      const auto thread = _threads.find(next->thread);
      if (thread == _threads.end()) break;
      const auto inside = std::ranges::find(thread->second.decoding, next);
      if (inside == thread->second.decoding.end()) break;  // It has ended.
      for (auto decoding = inside; decoding != thread->second.decoding.end(); ++decoding) {
        loop += (*decoding)->location + " -> ";
      }
      if (next->thread == self) {
        throw InvalidDataError(
            Format("These files cannot be decoded, as each needs the next: {}{}.", loop, awaited->location));
      }
      next = thread->second.awaited.get();
    }
    // A thread that decodes nothing waits for no one else's sake.
    if (const auto thread = _threads.find(self); thread != _threads.end()) thread->second.awaited = std::move(awaited);
  }

  void Resume() {
    Lock lock(_mutex);
    if (const auto thread = _threads.find(std::this_thread::get_id()); thread != _threads.end()) {
      thread->second.awaited = nullptr;
    }
  }

 private:
  struct Thread {
    std::vector<const Decoding*> decoding;  // Innermost last.
    SharedDecoding awaited;
  };

  Mutex _mutex;
  std::map<std::thread::id, Thread> _threads OVRA_GUARDED_BY(_mutex);  // Those that decode.
};

Ref<Object> AssetStore::Load(std::string_view location, const AssetType& type) {
  AssetStore& owner = StoreOf(location);
  if (&owner != this) return owner.Load(location, type);

  const Key key(std::string(location), type.id);
  std::optional<std::promise<Ref<Object>>> result;
  std::shared_future<Ref<Object>> earlier;
  std::shared_ptr<const Decoding> decoding;
  {
    Lock lock(_mutex);
    Entry& entry = _entries[key];
    if (Ref<Object> held = entry.asset.lock().get()) return held;
    if (entry.decoding.valid()) {
      earlier = entry.decoding;
      decoding = entry.decoder;
    } else {
      entry.decoding = result.emplace().get_future().share();
      entry.decoder = decoding = std::make_shared<const Decoding>(std::string(location));
    }
  }
  DecodeWaits& waits = DecodeWaits::Instance();
  if (earlier.valid()) {
    waits.Wait(decoding);
    const ScopeExit resume([&] { waits.Resume(); });
    return earlier.get();  // Outside the lock, which that decode takes at its end.
  }

  Ref<Object> asset;
  std::exception_ptr failure;
  try {
    waits.Begin(decoding);
    const ScopeExit end([&] { waits.End(decoding); });
    asset = Decode(location, type);
  } catch (...) {
    failure = std::current_exception();
  }
  {
    Lock lock(_mutex);
    const auto entry = _entries.find(key);
    if (asset) {
      entry->second = {.asset = asset->weak_from_this(), .decoding = {}, .decoder = {}};
    } else {
      _entries.erase(entry);
    }
  }
  if (failure) {
    result->set_exception(failure);
    std::rethrow_exception(failure);
  }
  result->set_value(asset);
  return asset;
}

Ref<Object> AssetStore::Decode(std::string_view location, const AssetType& type) {
  // Outside any lock: decoding is slow.
  const std::optional<SharedBytes> bytes = Read(location);
  if (!bytes) return nullptr;
  Ref<Object> asset;
  try {
    asset = type.decode({std::string(location), *bytes, shared_from_this()});
  } catch (const std::exception& error) {
    throw InvalidDataError(Format("Cannot load '{}' as {}: {}", location, ShortTypeName(type.id), error.what()),
                           std::current_exception());
  }
  asset->SetName(std::filesystem::path(location).stem());
  return asset;
}

}  // namespace Ovra
