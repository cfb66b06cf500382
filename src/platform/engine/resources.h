#pragma once

#include <string_view>

#include "platform/engine/asset_store.h"

namespace Ovra {

// The assets built into the client: the files of its "Resources" folder, named without their extension. Any thread.
class Resources {
 public:
  Resources() = delete;

  // As `AssetStore::Load`.
  template <Asset T>
  static Ref<T> Load(std::string_view name) {
    return Store().Load<T>(name);
  }

 private:
  static AssetStore& Store();
};

}  // namespace Ovra
