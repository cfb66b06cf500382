#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/packages/manifest.h"

namespace Ovra {

// A manifest, and where its bundles were to be had when it was loaded. The addresses share one buffer, so that a large
// catalog is a few blocks of memory and not a hundred thousand, which would cost a frame to free even elsewhere.
class Catalog {
 public:
  explicit Catalog(Manifest manifest) : manifest(std::move(manifest)) {}

  // Those of the next bundle, best first.
  void AddUrls(const std::vector<std::string>& urls);

  // Of the bundle at `index`, best first. None in a play mode without hosts. They live as long as the catalog.
  std::vector<std::string_view> UrlsOf(std::size_t index) const;

  Manifest manifest;

 private:
  std::string _text;                     // All addresses, one after the other.
  std::vector<std::size_t> _urlEnds;     // Where each ends in `_text`.
  std::vector<std::size_t> _bundleEnds;  // Where the addresses of each bundle end in `_urlEnds`.
};

using SharedCatalog = std::shared_ptr<const Catalog>;

// Wherever the last reference goes, the catalog is freed on a worker: that of a large package would take a frame.
SharedCatalog ShareCatalog(Catalog catalog);

}  // namespace Ovra
