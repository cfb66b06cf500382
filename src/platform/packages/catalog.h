#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/packages/manifest.h"

namespace Ovra {

// A manifest, and where its bundles were to be had when it was loaded.
struct Catalog {
  Manifest manifest;
  std::vector<std::vector<std::string>> urls;  // For each bundle, best first. Empty in a play mode without hosts.
};

using SharedCatalog = std::shared_ptr<const Catalog>;

}  // namespace Ovra
