/*
 * Finds an asset's file under the "Resources" folder by comparing names without extension, and
 * returns its bytes. `Store` makes the one store on first use, and later calls share it.
 */
#include "platform/engine/resources.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/base/file.h"
#include "platform/base/immortal.h"
#include "platform/engine/application.h"

namespace Ovra {
namespace {

namespace fs = std::filesystem;

class ResourceFolder final : public AssetStore {
  std::optional<SharedBytes> Read(std::string_view name) override {
    const fs::path relative(name);
    // A name with any piece that is not a plain file name counts as not found.
    if (!std::ranges::all_of(relative, [](const fs::path& piece) { return IsPlainFileName(piece.native()); })) {
      return std::nullopt;
    }
    const fs::path wanted = fs::path(Application::Settings().dataPath) / "Resources" / relative;
    std::set<fs::path> matches;  // Sorted, so that the choice among several does not depend on the file system.
    // With an error code, a missing folder gives an empty loop instead of an exception.
    std::error_code noFolder;
    for (const auto& entry : fs::directory_iterator(wanted.parent_path(), noFolder)) {
      // "Door" finds "Door.json" but not "Door.old.json", whose stem is "Door.old".
      if (entry.path().stem() == wanted.filename() && FileExists(entry)) matches.insert(entry);
    }
    if (matches.empty()) return std::nullopt;
    return SharedBytes(ReadFile(*matches.begin()));
  }
};

}  // namespace

AssetStore& Resources::Store() {
  static const auto& store = MakeImmortal<std::shared_ptr<AssetStore>>(std::make_shared<ResourceFolder>());
  return *store;
}

}  // namespace Ovra
