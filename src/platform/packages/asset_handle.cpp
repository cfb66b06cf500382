#include "platform/packages/asset_handle.h"

#include "platform/engine/engine_log.h"
#include "platform/engine/object_template.h"

namespace Ovra {

Ref<SceneObject> AssetHandle::Instantiate() const {
  const Ref<ObjectTemplate> objectTemplate = AssetObject<ObjectTemplate>();
  try {
    return objectTemplate ? objectTemplate->Instantiate() : nullptr;
  } catch (const InvalidDataError&) {
    EngineLog::WriteException(std::current_exception());
    return nullptr;
  }
}

void AssetHandle::Release() {
  _released = true;
  _loaded = {};
  if (!IsDone()) End(std::make_exception_ptr(InvalidOperationError("The handle was released while it was loading.")));
  _stop.request_stop();
}

Task<> AssetHandle::Keep(Task<LoadedAsset> load) {
  LoadedAsset loaded = co_await load;
  if (!_released) _loaded = std::move(loaded);
}

}  // namespace Ovra
