/*
 * Declares a package source whose one piece of state of its own is a folder path, fixed at
 * construction. It overrides start-up and the loading of versions, catalogs and bundles, but not
 * `MissingFiles`, which keeps the base class's answer.
 */
#pragma once

#include <filesystem>

#include "platform/packages/package_source.h"

namespace Ovra {

// Editor simulation: a content folder, served as if it had been packed.
class EditorSource final : public PackageSource {
 public:
  static constexpr std::string_view SimulatedVersion = "simulated";

  EditorSource(const std::string& packageName, const EditorSimulateOptions& options);

  Task<> Initialize() override;
  Task<std::string> RequestVersion(bool appendTimeTicks, std::chrono::seconds timeout) override;
  Task<SharedCatalog> LoadCatalog(std::string version, ManifestUse use, std::chrono::seconds timeout) override;
  Task<SharedBundle> LoadBundle(SharedCatalog catalog, std::size_t index,
                                std::shared_ptr<BundleDemand> demand) override;

 private:
  Manifest SimulateManifest() const;

  // Const, so worker threads can read it without a lock.
  const std::filesystem::path _folder;
};

}  // namespace Ovra
