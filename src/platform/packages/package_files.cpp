/*
 * Builds the names of a package's files, and turns the text of a version file into a version that
 * has been checked. The name builders check nothing, so a version from elsewhere has to pass
 * `CheckVersion` before it becomes part of a path.
 */
#include "platform/packages/package_files.h"

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"

namespace Ovra::PackageFiles {

std::string VersionFileName(std::string_view packageName) { return Format("{}.version", packageName); }

std::string ManifestFileName(std::string_view packageName, std::string_view version) {
  return Format("{}_{}.manifest", packageName, version);
}

std::string HashFileName(std::string_view packageName, std::string_view version) {
  return Format("{}_{}.hash", packageName, version);
}

void CheckVersion(std::string_view version) {
  constexpr std::size_t MaxLength = 64;
  constexpr std::string_view Allowed = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-_";
  if (version.empty() || version.size() > MaxLength || version.find_first_not_of(Allowed) != std::string_view::npos) {
    throw InvalidDataError(
        Format("A package version must be 1 to {} letters, digits, dots, dashes and underscores.", MaxLength));
  }
}

std::string_view TrimVersionFile(std::string_view text) {
  text = Trim(text);
  while (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
  return text;
}

std::string ParseVersionFile(std::string_view text) {
  const std::string_view version = TrimVersionFile(text);
  // Whatever trimming leaves behind fails here: a mark, a space and then "1.2" become " 1.2",
  // which is refused for its space.
  CheckVersion(version);
  return std::string(version);
}

}  // namespace Ovra::PackageFiles
