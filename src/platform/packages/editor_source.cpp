/*
 * Serves a package straight from a folder of unpacked files. Initialize checks that the folder
 * exists, LoadCatalog plans the bundles anew on a worker and makes a manifest of them, and
 * LoadBundle reads the files of one planned bundle. The version is a fixed text.
 */
#include "platform/packages/editor_source.h"

#include "platform/async/worker.h"
#include "platform/base/crypto.h"
#include "platform/base/format.h"
#include "platform/packages/content_folder.h"
#include "platform/packages/package_library.h"

namespace Ovra {

EditorSource::EditorSource(const std::string& packageName, const EditorSimulateOptions& options)
    : PackageSource(packageName), _folder(options.editor.RootOr(PackageLibrary::SimulatedBuildFolder(packageName))) {}

Task<> EditorSource::Initialize() {
  std::error_code ignored;
  // With an error code the check does not throw, so a folder that cannot be examined ends in the
  // IoError below too.
  if (!std::filesystem::is_directory(_folder, ignored)) {
    throw IoError(Format("The content folder '{}' does not exist.", _folder.string()));
  }
  co_return;
}

Task<std::string> EditorSource::RequestVersion(bool, std::chrono::seconds) { co_return std::string(SimulatedVersion); }

Task<SharedCatalog> EditorSource::LoadCatalog(std::string, ManifestUse, std::chrono::seconds) {
  co_return ShareCatalog(Catalog(co_await RunOnWorker([this] { return SimulateManifest(); })));
}

Task<SharedBundle> EditorSource::LoadBundle(SharedCatalog catalog, std::size_t index,
                                            std::shared_ptr<BundleDemand> demand) {
  // The copied pointer keeps the catalog, and so the record, alive until the worker has read it.
  return ReadOnWorker([=, this] { return ContentFolder::ReadBundle(_folder, catalog->manifest.Bundles()[index]); },
                      *demand);
}

Manifest EditorSource::SimulateManifest() const {
  std::vector<BundleRecord> bundles = ContentFolder::PlanBundles(_folder);
  for (BundleRecord& bundle : bundles) {
    // No file is stored, so the bundle's name stands in for one, and gives it an identity.
    const std::string name = BundleContext(PackageName(), bundle);
    // Only the name is hashed, so the identity stays the same when the contents of a file change.
    bundle.sha256 = ToHex(Sha256(AsBytes(name)));
    bundle.size = name.size();
  }
  return {PackageName(), std::string(SimulatedVersion), /*baseVersion=*/0, std::move(bundles)};
}

}  // namespace Ovra
