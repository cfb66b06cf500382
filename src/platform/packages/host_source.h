#pragma once

#include <optional>

#include "platform/packages/package_folder.h"
#include "platform/packages/package_source.h"
#include "platform/packages/remote_package.h"

namespace Ovra {

// Host mode: the cache over the built-in copy, if there is one, and the hosts for what both lack.
class HostSource final : public PackageSource {
 public:
  HostSource(const std::string& packageName, const HostOptions& options);

  Task<> Initialize() override;
  Task<std::string> RequestVersion(bool appendTimeTicks, std::chrono::seconds timeout) override;
  Task<SharedCatalog> LoadCatalog(std::string version, ManifestUse use, std::chrono::seconds timeout) override;
  DownloadList MissingFiles(SharedCatalog catalog, FileCheck check) const override;
  Task<SharedBundle> LoadBundle(SharedCatalog catalog, std::size_t index,
                                std::shared_ptr<BundleDemand> demand) override;

 private:
  // What the client has of one version's manifest.
  struct LocalManifest {
    std::optional<Manifest> manifest;  // Built in, or cached for this base version.
    bool servesAlone = false;          // So that the host is not asked.
  };

  // These five block, and run on workers.
  void CopyBuiltInManifest() const;
  LocalManifest ReadLocalManifest(const std::string& version, ManifestUse use) const;
  bool IsWhole(const Manifest& manifest) const;
  BundleContent ReadLocalBundle(const BundleRecord& bundle) const;
  BundleContent ReadCachedBundle(const BundleRecord& bundle) const;

  bool HasLocally(const BundleRecord& bundle) const;
  bool HasIntactLocally(const BundleRecord& bundle) const;  // Blocks.
  Task<> Download(SharedCatalog catalog, std::size_t index) const;

  const HostOptions _options;
  const RemotePackage _remote;
  const PackageFolder _cache;
  std::optional<PackageFolder> _builtIn;
};

}  // namespace Ovra
