/*
 * Collects valid asset handles and releases them together; clearing the list afterwards leaves
 * nothing for a second call to release twice.
 */
#include "launch/asset_handle_retainer.h"

#include <utility>

#include "platform/engine/component_registry.h"

namespace Assets::AOTScript {

using namespace Ovra;

namespace {

const ComponentTypes<AssetHandleRetainer> componentTypes;

}  // namespace

void AssetHandleRetainer::AddHandle(std::shared_ptr<AssetHandle> handle) {
  if (handle && handle->IsValid()) _handles.push_back(std::move(handle));
}

void AssetHandleRetainer::ReleaseHandles() {
  for (const auto& handle : _handles) handle->Release();
  _handles.clear();
}

}  // namespace Assets::AOTScript
