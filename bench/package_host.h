#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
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

// One file of `size` bytes in each of `count` folders, and so as many bundles.
Testing::ContentFiles ManyBundles(int count, std::size_t size);

// Throws if the operation fails.
Task<> Success(std::shared_ptr<Operation> operation);

// Calls `start` as a frame would, and runs frames until its task is done. Returns the seconds of the longest of them.
double RunFrames(const std::function<Task<>()>& start, bool at60Hz = true);

}  // namespace Ovra::Bench
