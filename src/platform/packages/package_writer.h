#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/bytes.h"

namespace Ovra {

// Turns the plain bytes of a bundle into its stored form. The context is unique to the bundle within all packages.
// Throws ArgumentOutOfRangeError for more bytes than it can take.
using BundleEncryptor = std::function<Bytes(ByteView plaintext, std::string_view context)>;

struct PackageBuild {
  std::string packageName;
  std::string version;
  std::filesystem::path contentFolder;  // The path of a file below it is the file's location.
  std::filesystem::path outputFolder;   // The package's own folder, in the client or on a host.
  BundleEncryptor encrypt;
  int baseVersion = 0;  // Of the clients that it is published for. 0 for the copy that is built into one.
};

struct PackageSummary {
  std::size_t fileCount = 0;
  std::size_t bundleCount = 0;
  std::uint64_t totalBytes = 0;
};

// Writes one version of a package: its bundles, manifest and hash file, and last the version file, so that a folder
// which is being served never announces half a version. Then it removes the files of other versions and what killed
// writers left, so that the folder holds that version alone. Equal input gives equal bytes. Any thread.
// Throws IoError, and InvalidDataError for a bad name, version or content, such as a bundle too large to encrypt.
// Rather than change a version that is published, it throws InvalidOperationError and writes nothing.
PackageSummary WritePackage(const PackageBuild& build);

}  // namespace Ovra
