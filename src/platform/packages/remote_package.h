#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/task.h"
#include "platform/packages/catalog.h"
#include "platform/packages/sealed_manifest.h"

namespace Ovra {

// The version files and manifests of one package on its hosts. Each host gets one try and an equal share of the time
// that is left; a failure names every URL with its problem. Whoever awaits a task keeps the object. Main thread only.
class RemotePackage {
 public:
  struct FetchedManifest {
    SealedManifest sealed;
    Manifest opened;
  };

  // Throws ArgumentNullError without a remote service.
  RemotePackage(std::string packageName, FileSystemParameters fileSystem);

  Task<std::string> FetchVersion(bool appendTimeTicks, std::chrono::seconds timeout) const;

  // Fails with InvalidDataError unless a host has one that `SealedManifest::Open` accepts.
  Task<std::shared_ptr<FetchedManifest>> FetchManifest(std::string version, std::chrono::seconds timeout) const;

  // Adds the present addresses of its bundles. A long list takes a little of several frames.
  Task<SharedCatalog> MakeCatalog(Manifest manifest) const;

 private:
  std::vector<std::string> UrlsOf(std::string_view fileName) const;

  const std::string _packageName;
  const FileSystemParameters _fileSystem;
};

}  // namespace Ovra
