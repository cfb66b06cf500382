#pragma once

#include "platform/packages/package_source.h"
#include "platform/packages/remote_package.h"

namespace Ovra {

// Web mode: everything comes by URL into memory, and nothing is kept on disk. Manifests come from the hosts. A bundle
// comes from the files beside the build if they are included and have it, else from the hosts.
class WebSource final : public PackageSource {
 public:
  WebSource(const std::string& packageName, const WebOptions& options);

  Task<std::string> RequestVersion(bool appendTimeTicks, std::chrono::seconds timeout) override;
  Task<SharedCatalog> LoadCatalog(std::string version, ManifestUse use, std::chrono::seconds timeout) override;
  Task<SharedBundle> LoadBundle(SharedCatalog catalog, std::size_t index,
                                std::shared_ptr<BundleDemand> demand) override;

 private:
  // One place that may have a bundle.
  struct Copy {
    std::string address;  // A URL, or the path of a file beside a build that runs from a folder.
    bool isPath;
    const Decryptors* decryptors;
  };

  std::vector<Copy> CopiesOf(const Catalog& catalog, std::size_t index) const;

  // Fails with DamagedBundleError if this copy cannot be had or is not the right one.
  Task<SharedBundle> LoadCopy(Copy copy, BundleRecord bundle, std::shared_ptr<BundleDemand> demand);

  const WebOptions _options;
  const RemotePackage _remote;
  const std::string _serverRoot;
};

}  // namespace Ovra
