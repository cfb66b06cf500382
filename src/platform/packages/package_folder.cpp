/*
 * Reads, writes, checks and clears away the files of one package. The cache layout and the
 * published one run through the same code, and differ only in whether manifests and bundles share
 * a folder. Paths are worked out anew for each call from the package name and a version or bundle
 * record, so that no call depends on what an earlier one remembered. Writes first compare with the
 * disk, and reads add the path to an error about damage.
 */
#include "platform/packages/package_folder.h"

#include <algorithm>

#include "platform/base/crypto.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/packages/package_files.h"

namespace Ovra {
namespace {

namespace fs = std::filesystem;

// A file that stays is found bad again next time, so a failure changes nothing for the caller.
void TryRemove(const fs::path& path) {
  // Taking an error code instead of throwing lets `DropAllBut` go on to the next file after one
  // that cannot be removed.
  std::error_code ignored;
  fs::remove(path, ignored);
}

bool FileHolds(const fs::path& path, ByteView bytes) {
  try {
    // The size goes first because it needs no read: only a file of equal length is loaded and
    // compared byte by byte.
    return FileHasSize(path, bytes.size()) && std::ranges::equal(ReadFile(path), bytes);
  } catch (const IoError&) {
    return false;  // What cannot be read may still be replaced.
  }
}

// Files that match are left out and the others are committed as one group, so a manifest that is
// intact stays untouched when only its hash file differs.
void WriteUnlessEqual(std::initializer_list<std::pair<fs::path, ByteView>> files) {
  FileGroup group;
  for (const auto& [path, bytes] : files) {
    if (!FileHolds(path, bytes)) group.Add(path, bytes);
  }
  group.Commit();
}

}  // namespace

bool FileHasSize(const fs::path& path, std::uint64_t size) {
  std::error_code missing;
  // `file_size` has to run before `missing` is looked at, since it sets it. On failure it returns
  // the largest value of its type, which a `size` that large would match if the error were not
  // checked too.
  return fs::file_size(path, missing) == size && !missing;
}

PackageFolder::PackageFolder(std::string packageName, fs::path manifests, fs::path bundles)
    : _packageName(std::move(packageName)), _manifests(std::move(manifests)), _bundles(std::move(bundles)) {}

PackageFolder PackageFolder::Published(std::string packageName, const fs::path& root) {
  return {std::move(packageName), root, root};
}

PackageFolder PackageFolder::Cache(std::string packageName, const fs::path& root) {
  return {std::move(packageName), root / PackageFiles::ManifestFolderName, root / PackageFiles::BundleFolderName};
}

std::string PackageFolder::ReadVersion() const {
  // Read outside the `try`, so that an IoError passes unchanged and only bad text is reported as
  // damage.
  const std::string text = ReadTextFile(VersionPath());
  try {
    return PackageFiles::ParseVersionFile(text);
  } catch (const InvalidDataError& error) {
    throw InvalidDataError(Format("The version file '{}' is damaged: {}", VersionPath().string(), error.what()));
  }
}

void PackageFolder::WriteVersion(const std::string& version) const {
  WriteUnlessEqual({{VersionPath(), AsBytes(version)}});
}

bool PackageFolder::HasManifest(const std::string& version) const {
  // Looks at existence alone; damaged content shows only once the manifest is opened.
  return FileExists(HashPath(version)) && FileExists(ManifestPath(version));
}

SealedManifest PackageFolder::ReadManifest(const std::string& version) const {
  return {ReadFile(ManifestPath(version)), ReadFile(HashPath(version))};
}

Manifest PackageFolder::OpenManifest(const std::string& version, const FileSystemParameters& fileSystem) const {
  return ReadManifest(version).Open(_packageName, version, fileSystem);
}

void PackageFolder::WriteManifest(const std::string& version, const SealedManifest& sealed) const {
  CreateFolders(_manifests);
  WriteUnlessEqual({{ManifestPath(version), sealed.manifest}, {HashPath(version), sealed.hashFile}});
}

bool PackageFolder::HasBundle(const BundleRecord& bundle) const { return FileHasSize(PathOf(bundle), bundle.size); }

BundleContent PackageFolder::ReadBundle(const BundleRecord& bundle, const Decryptors& decryptors) const {
  const Bytes stored = ReadFile(PathOf(bundle));
  try {
    return OpenBundle(_packageName, bundle, stored, PathOf(bundle), decryptors);
  } catch (const DamagedBundleError& error) {
    // Keeps the error's type, so that a caller can still tell damage from a file that could not be
    // read.
    throw DamagedBundleError(Format("'{}' is damaged: {}", PathOf(bundle).string(), error.what()));
  }
}

void PackageFolder::CheckBundle(const BundleRecord& bundle) const {
  File file(PathOf(bundle), File::Mode::Read);
  Digest digest = Digest::Sha256();
  // Hashing in pieces keeps memory at 64 KiB however large the bundle is. With full reads, a file
  // of 150,000 bytes comes as 65,536, 65,536 and 18,928.
  Bytes piece(64 * 1024);
  std::uint64_t size = 0;
  while (const std::size_t count = file.Read(piece)) {
    // Only the first `count` bytes are new; after a short read the rest still holds the piece
    // before.
    digest.Update(ByteView(piece).first(count));
    size += count;
  }
  CheckStoredBundle(bundle, size, digest.Finish());
}

void PackageFolder::DropBundle(const BundleRecord& bundle) const { TryRemove(PathOf(bundle)); }

void PackageFolder::DropDrafts() const {
  for (const fs::path& folder : {_manifests, _bundles}) AtomicFileWriter::DropAbandonedDrafts(folder);
}

void PackageFolder::DropAllBut(const std::string& version, const std::set<std::string>& bundles) const {
  const std::string manifestPrefix = _packageName + '_';
  const std::set<fs::path> kept = {ManifestPath(version), HashPath(version)};
  // The extension tells the kind of a file, and its folder has to fit that kind. When version 1.1
  // of "Demo" is kept, "Demo_1.0.manifest" and "Demo_1.0.hash" go, while "Demo.version" matches no
  // case and stays.
  const auto unneeded = [&](const fs::path& path) {
    const std::string name = path.filename();
    if (path.extension() == ".bundle") return path.parent_path() == _bundles && !bundles.contains(name);
    return (path.extension() == ".manifest" || path.extension() == ".hash") && path.parent_path() == _manifests &&
           name.starts_with(manifestPrefix) && !kept.contains(path);
  };
  std::vector<fs::path> doomed;  // Gathered first: removing while iterating may skip entries.
  // A set, so that the one folder of the published layout is walked once and not twice.
  for (const fs::path& folder : std::set{_manifests, _bundles}) {
    std::error_code failure;
    // A folder that is missing or cannot be read sets `failure` and ends its own loop only; the
    // other folder still gets its turn.
    for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end; entry.increment(failure)) {
      if (unneeded(entry->path())) doomed.push_back(entry->path());
    }
  }
  for (const fs::path& path : doomed) TryRemove(path);
}

fs::path PackageFolder::VersionPath() const { return _manifests / PackageFiles::VersionFileName(_packageName); }

fs::path PackageFolder::ManifestPath(const std::string& version) const {
  return _manifests / PackageFiles::ManifestFileName(_packageName, version);
}

fs::path PackageFolder::HashPath(const std::string& version) const {
  return _manifests / PackageFiles::HashFileName(_packageName, version);
}

}  // namespace Ovra
