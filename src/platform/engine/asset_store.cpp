#include "platform/engine/asset_store.h"

#include <filesystem>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/type_name.h"

namespace Ovra {

Ref<Object> AssetStore::Load(std::string_view location, const AssetType& type) {
  const std::pair key(std::string(location), type.id);
  {
    Lock lock(_mutex);
    if (const auto known = _loaded.find(key); known != _loaded.end()) {
      if (Ref<Object> asset = known->second.lock().get()) return asset;
    }
  }

  // Outside the lock: decoding is slow, and may load other assets.
  const std::optional<SharedBytes> bytes = Read(location);
  if (!bytes) return nullptr;
  Ref<Object> asset;
  try {
    asset = type.decode({key.first, *bytes, shared_from_this()});
  } catch (const std::exception& error) {
    throw InvalidDataError(Format("Cannot load '{}' as {}: {}", location, ShortTypeName(type.id), error.what()),
                           std::current_exception());
  }
  asset->SetName(std::filesystem::path(location).stem());

  Lock lock(_mutex);
  std::weak_ptr<Object>& slot = _loaded[key];
  if (Ref<Object> quicker = slot.lock().get()) return quicker;
  slot = asset->weak_from_this();
  return asset;
}

}  // namespace Ovra
