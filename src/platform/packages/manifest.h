#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes.h"

namespace Ovra {

struct BundleRecord {
  std::string sha256;  // Of the stored file, in lower-case digits. It is also the bundle's identity.
  std::uint64_t size = 0;
  bool raw = false;  // The plain bytes are those of its one file, without a table.
  std::vector<std::string> locations;
  std::vector<std::uint32_t> dependencies;  // The bundles that its templates refer to, by their place in the manifest.

  std::string FileName() const { return sha256 + ".bundle"; }

  void Fields(auto&& field) {
    field("sha256", sha256);
    field("size", size);
    field("raw", raw);
    field("locations", locations);
    field("dependencies", dependencies);
  }
};

// What one version of a package consists of. One that exists is consistent, and its names are safe in a path. Any
// thread. Stored as JSON:
//
//   { "format": 1, "package": "Main", "version": "101", "base": 1,
//     "bundles": [{ "sha256": "9f…", "size": 4240, "raw": false, "locations": ["UI/Login.prefab"],
//                   "dependencies": [] }] }
class Manifest {
 public:
  static constexpr std::uint64_t MaxFileSize = 32 << 20;
  static constexpr std::uint64_t MaxBundleSize = 1ULL << 31;

  // Both throw InvalidDataError naming the problem.
  Manifest(std::string packageName, std::string version, int baseVersion, std::vector<BundleRecord> bundles);
  static Manifest Parse(ByteView bytes);

  Bytes Serialize() const;

  const std::string& PackageName() const { return _packageName; }
  const std::string& Version() const { return _version; }
  int BaseVersion() const { return _baseVersion; }  // 0 unless it was published.
  const std::vector<BundleRecord>& Bundles() const { return _bundles; }

  // The bundle that holds `location`. Throws KeyNotFoundError.
  std::size_t BundleOf(std::string_view location) const;

  // The bundle that holds `location`, then all it depends on, directly or not. Throws KeyNotFoundError.
  std::vector<std::size_t> BundlesFor(std::string_view location) const { return BundlesFor(BundleOf(location)); }

  // The bundle at `index`, then all it depends on, directly or not.
  std::vector<std::size_t> BundlesFor(std::size_t index) const;

 private:
  std::string _packageName;
  std::string _version;
  int _baseVersion;
  std::vector<BundleRecord> _bundles;
  std::map<std::string, std::size_t, std::less<>> _bundleByLocation;
};

}  // namespace Ovra
