#pragma once

#include <string>
#include <string_view>

// The names of a package's files, which are the same in the client, in the cache and on a host. Any thread.
namespace Ovra::PackageFiles {

// The folders of a package in the cache.
inline constexpr std::string_view ManifestFolderName = "ManifestFiles";
inline constexpr std::string_view BundleFolderName = "Bundles";

// "<package>.version"
std::string VersionFileName(std::string_view packageName);

// "<package>_<version>.manifest"
std::string ManifestFileName(std::string_view packageName, std::string_view version);

// "<package>_<version>.hash"
std::string HashFileName(std::string_view packageName, std::string_view version);

// Throws InvalidDataError unless `version` is 1 to 64 ASCII letters, digits, dots, dashes and underscores, and so is
// safe in a file name and in a URL.
void CheckVersion(std::string_view version);

// The text of a version file without the white space at both ends, and then without every leading U+FEFF, which
// some editors write. White space after a mark stays.
std::string_view TrimVersionFile(std::string_view text);

// The version that a version file names. Throws as `CheckVersion` does.
std::string ParseVersionFile(std::string_view text);

}  // namespace Ovra::PackageFiles
