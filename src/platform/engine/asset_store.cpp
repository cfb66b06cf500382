#include "platform/engine/asset_store.h"

#include <filesystem>
#include <future>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/type_name.h"

namespace Ovra {

Ref<Object> AssetStore::Load(std::string_view location, const AssetType& type) {
  AssetStore& owner = StoreOf(location);
  if (&owner != this) return owner.Load(location, type);

  const Key key(std::string(location), type.id);
  std::optional<std::promise<Ref<Object>>> result;
  std::shared_future<Ref<Object>> earlier;
  {
    Lock lock(_mutex);
    Entry& entry = _entries[key];
    if (Ref<Object> held = entry.asset.lock().get()) return held;
    if (entry.decoding.valid()) {
      earlier = entry.decoding;
    } else {
      entry.decoding = result.emplace().get_future().share();
    }
  }
  if (earlier.valid()) return earlier.get();  // Outside the lock, which that decode takes at its end.

  Ref<Object> asset;
  std::exception_ptr failure;
  try {
    asset = Decode(location, type);
  } catch (...) {
    failure = std::current_exception();
  }
  {
    Lock lock(_mutex);
    const auto entry = _entries.find(key);
    if (asset) {
      entry->second = {.asset = asset->weak_from_this(), .decoding = {}};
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
