#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Ovra {

// Tells the package library where the remote files of one package are. Called on the main thread only.
//
// The addresses of a version's bundles are asked for when its manifest is loaded or prefetched, so a service that moves
// on to another version does not take them away from the version in use.
class RemoteService {
 public:
  virtual ~RemoteService() = default;

  // The candidates, best first, none if there is no host. Each is fetched as it stands, so a name in it is escaped as
  // a segment of a URL's path; one that is no http or https URL fails with a reason that names it.
  virtual std::vector<std::string> GetRemoteUrls(std::string_view fileName) const = 0;
};

}  // namespace Ovra
