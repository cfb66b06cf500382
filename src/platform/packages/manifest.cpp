/*
 * Builds, checks and stores manifests. The constructor is the gate: `Parse` ends in it too, so a
 * manifest from a file and one put together in memory pass the same checks. It also fills the
 * index from location to bundle that `BundleOf` searches, and its range check on dependencies lets
 * `BundlesFor` follow them without one of its own.
 */
#include "platform/packages/manifest.h"

#include <algorithm>
#include <set>

#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/json.h"
#include "platform/packages/package_files.h"

namespace Ovra {
namespace {

constexpr int CurrentFormat = 1;

struct StoredManifest {
  int format = 0;
  std::string package;
  std::string version;
  int base = 0;
  std::vector<BundleRecord> bundles;

  void Fields(auto&& field) {
    field("format", format);
    field("package", package);
    field("version", version);
    field("base", base);
    field("bundles", bundles);
  }
};

void Require(bool holds, std::string_view problem) {
  if (!holds) throw InvalidDataError(Format("The manifest is invalid: {}.", problem));
}

void CheckBundle(const BundleRecord& bundle, std::size_t bundleCount) {
  Require(bundle.sha256.size() == 64 && bundle.sha256.find_first_not_of("0123456789abcdef") == std::string::npos,
          "a bundle's hash is not 64 hexadecimal digits");
  // The limit itself passes: 2147483648 bytes are accepted, 0 and 2147483649 are not.
  Require(bundle.size > 0 && bundle.size <= Manifest::MaxBundleSize, "a bundle's size is out of range");
  Require(!bundle.raw || bundle.locations.size() == 1, "a raw bundle does not hold exactly one file");
  Require(std::ranges::all_of(bundle.dependencies, [&](std::size_t index) { return index < bundleCount; }),
          "a bundle depends on one that is not listed");
}

}  // namespace

Manifest::Manifest(std::string packageName, std::string version, int baseVersion, std::vector<BundleRecord> bundles)
    : _packageName(std::move(packageName)),
      _version(std::move(version)),
      _baseVersion(baseVersion),
      _bundles(std::move(bundles)) {
  Require(IsPlainFileName(_packageName), "the package name cannot name a folder");
  PackageFiles::CheckVersion(_version);
  // Holds views into `_bundles`, which must not change while the set is in use.
  std::set<std::string_view> hashes;
  for (std::size_t index = 0; index < _bundles.size(); ++index) {
    CheckBundle(_bundles[index], _bundles.size());
    Require(hashes.insert(_bundles[index].sha256).second, "a bundle is listed twice");
    for (const std::string& location : _bundles[index].locations) {
      // With one holder for each location, `BundleOf` never has to choose.
      Require(_bundleByLocation.emplace(location, index).second, "a location is listed twice");
    }
  }
}

Manifest Manifest::Parse(ByteView bytes) {
  StoredManifest stored;
  try {
    ReadJson(ParseJson(AsText(bytes)), stored);
  } catch (const JsonError& error) {
    throw InvalidDataError(Format("The manifest is invalid: {}", error.what()), std::current_exception());
  }
  // Checked before the constructor looks at the rest: a file of format 2 is refused here, however
  // sound its bundles are.
  Require(stored.format == CurrentFormat, "its format is not supported");
  return {std::move(stored.package), std::move(stored.version), stored.base, std::move(stored.bundles)};
}

Bytes Manifest::Serialize() const {
  return ToBytes(
      AsBytes(ToJsonText(ToJson(StoredManifest{CurrentFormat, _packageName, _version, _baseVersion, _bundles}))));
}

std::size_t Manifest::BundleOf(std::string_view location) const {
  const auto holder = _bundleByLocation.find(location);
  if (holder == _bundleByLocation.end()) {
    throw KeyNotFoundError(Format("Version {} of package '{}' has no '{}'.", _version, _packageName, location));
  }
  return holder->second;
}

std::vector<std::size_t> Manifest::BundlesFor(std::size_t index) const {
  std::vector<std::size_t> needed{index};
  std::set<std::size_t> seen{needed.front()};
  // `needed` is both the result and the queue, and it grows during the loop, hence the index
  // instead of an iterator. `seen` ends cycles: if 0 depends on 1 and 2, and 2 on 0, the list
  // grows from {0} to {0, 1, 2}, and the 0 met again at 2 is skipped.
  for (std::size_t next = 0; next < needed.size(); ++next) {
    for (const std::size_t dependency : _bundles[needed[next]].dependencies) {
      if (seen.insert(dependency).second) needed.push_back(dependency);
    }
  }
  return needed;
}

}  // namespace Ovra
