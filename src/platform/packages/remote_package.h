#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/packages/package_source.h"

namespace Ovra {

// The version files and manifests of one package on its hosts. Each host gets one try and an equal share of the time
// that is left; a failure names every URL with its problem. Whoever awaits a task keeps the object. Main thread only.
class RemotePackage {
 public:
  // Throws ArgumentNullError without a service.
  RemotePackage(std::string packageName, std::shared_ptr<const RemoteService> remoteService);

  Task<std::string> FetchVersion(bool appendTimeTicks, std::chrono::seconds timeout) const;

  // Accepts only a manifest of that very version: any other would be cached under a wrong name for good.
  Task<std::shared_ptr<ManifestFile>> FetchManifest(std::string version, std::chrono::seconds timeout) const;

  // Adds the present addresses of its bundles.
  SharedCatalog MakeCatalog(Manifest manifest) const;

 private:
  const std::string _packageName;
  const std::shared_ptr<const RemoteService> _service;
};

}  // namespace Ovra
