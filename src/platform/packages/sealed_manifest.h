#pragma once

#include <string>
#include <string_view>

#include "platform/packages/file_system_parameters.h"
#include "platform/packages/manifest.h"

namespace Ovra {

// A manifest as it is stored and sent: its bytes, and the hash file that vouches for them. Any thread.
//
// The hash file is encrypted like a bundle, so only a holder of the key can make one. It is encrypted for its own name,
// so no bundle passes for it, whatever its content.
struct SealedManifest {
  // The plain bytes of the hash file.
  static std::string SealOf(ByteView manifest);

  // Parses nothing before it is authenticated. Throws InvalidDataError unless it was packed with the key of that file
  // system, as that version of that package, and for the file system's base version.
  Manifest Open(std::string_view packageName, std::string_view version, const FileSystemParameters& fileSystem) const;

  Bytes manifest;
  Bytes hashFile;
};

}  // namespace Ovra
