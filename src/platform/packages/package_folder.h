#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "platform/packages/bundle_content.h"
#include "platform/packages/sealed_manifest.h"

namespace Ovra {

// The files of one package on disk. Every write is atomic, so that a killed process leaves at most drafts behind.
// Any thread; the calls block. Throws IoError, and InvalidDataError for bad content.
class PackageFolder {
 public:
  // All files side by side, as in the client and on a host.
  static PackageFolder Published(std::string packageName, const std::filesystem::path& root);

  // Manifests and bundles in a folder each.
  static PackageFolder Cache(std::string packageName, const std::filesystem::path& root);

  std::string ReadVersion() const;
  void WriteVersion(const std::string& version) const;

  // Whether the manifest and its hash file both exist.
  bool HasManifest(const std::string& version) const;
  SealedManifest ReadManifest(const std::string& version) const;
  Manifest OpenManifest(const std::string& version, const FileSystemParameters& fileSystem) const;

  // Writes nothing if the very same manifest is there already.
  void WriteManifest(const std::string& version, const SealedManifest& sealed) const;

  const std::filesystem::path& BundleFolder() const { return _bundles; }
  std::filesystem::path PathOf(const BundleRecord& bundle) const { return _bundles / bundle.FileName(); }

  // A file of another size does not count.
  bool HasBundle(const BundleRecord& bundle) const;

  // Reads the file, and throws DamagedBundleError unless it has the size and the hash of its record. Throws IoError if
  // it cannot be read, which says nothing of its bytes.
  void CheckBundle(const BundleRecord& bundle) const;

  // Throws IoError if the file cannot be read, which says nothing of its bytes, and else as `OpenBundle` does.
  BundleContent ReadBundle(const BundleRecord& bundle, const Decryptors& decryptors) const;
  void DropBundle(const BundleRecord& bundle) const;

  // Removes what killed writers have left behind, and nothing that a running process is writing.
  void DropDrafts() const;

  // Removes the manifests and hash files of other versions, and the bundles whose file names are not in `bundles`.
  // What it cannot remove stays. Never throws.
  void DropAllBut(const std::string& version, const std::set<std::string>& bundles) const;

 private:
  PackageFolder(std::string packageName, std::filesystem::path manifests, std::filesystem::path bundles);

  std::filesystem::path VersionPath() const;
  std::filesystem::path ManifestPath(const std::string& version) const;
  std::filesystem::path HashPath(const std::string& version) const;

  std::string _packageName;
  std::filesystem::path _manifests;
  std::filesystem::path _bundles;
};

// Whether `path` is a file of that size. Never throws.
bool FileHasSize(const std::filesystem::path& path, std::uint64_t size);

}  // namespace Ovra
