#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/packages/package.h"
#include "support/packed_content.h"
#include "support/temp_folder.h"

namespace Ovra::Bench {

// One version of a package, served by nginx on loopback.
class PackageHost {
 public:
  explicit PackageHost(const Testing::ContentFiles& files);
  ~PackageHost();

  // Ends with a slash.
  const std::string& Url() const { return _url; }
  std::vector<std::filesystem::path> Bundles() const;

  // In host mode, with the manifest active and no bundle in `cache` yet.
  std::shared_ptr<Package> NewClient(const std::filesystem::path& cache) const;

 private:
  Testing::TempFolder _folder;
  std::string _url;
  pid_t _nginx;
};

// Runs frames at 60 Hz until the operation is done, and returns the seconds of the longest. Throws if it has failed.
double RunFramesUntilDone(const Operation& operation);

}  // namespace Ovra::Bench
