/*
 * Declares a source that is set up from one group of file system parameters. The folder and the
 * parameters stay fixed from construction, while the version is filled in by `Initialize`.
 */
#pragma once

#include "platform/packages/package_folder.h"
#include "platform/packages/package_source.h"

namespace Ovra {

// Offline mode: the copy built into the client, and nothing else.
class OfflineSource final : public PackageSource {
 public:
  OfflineSource(const std::string& packageName, const OfflineOptions& options);

  Task<> Initialize() override;
  Task<std::string> RequestVersion(bool appendTimeTicks, std::chrono::seconds timeout) override;
  Task<SharedCatalog> LoadCatalog(std::string version, ManifestUse use, std::chrono::seconds timeout) override;
  Task<SharedBundle> LoadBundle(SharedCatalog catalog, std::size_t index,
                                std::shared_ptr<BundleDemand> demand) override;

 private:
  const PackageFolder _folder;
  // Kept whole: opening a manifest takes all of it, reading a bundle just the decryptors.
  const FileSystemParameters _fileSystem;
  std::string _version;
};

}  // namespace Ovra
