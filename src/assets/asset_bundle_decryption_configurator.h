#pragma once

#include "platform/packages/file_system_parameters.h"

namespace Assets::AOTScript {

// Gives a file system the one shared `AssetBundleDecryptor`, before its package is initialised. Both operations throw
// ArgumentNullError for null.
class AssetBundleDecryptionConfigurator {
 public:
  AssetBundleDecryptionConfigurator() = delete;

  // For the built-in and cache file systems.
  static void ConfigureLocal(Ovra::FileSystemParameters* fileSystemParameters);

  // For the web file systems, which have no fallback decryptor.
  static void ConfigureWeb(Ovra::FileSystemParameters* fileSystemParameters);
};

}  // namespace Assets::AOTScript
