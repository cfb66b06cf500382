#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/packages/memory_decryptor.h"
#include "platform/packages/remote_service.h"

namespace Ovra {

enum class DecryptorSlot {
  AssetBundle,          // Bundles of several files, and the hash files of manifests.
  RawFile,              // Bundles that are one large file.
  AssetBundleFallback,  // Gets its turn when the asset-bundle decryptor is missing or has failed.
};

using Decryptors = std::map<DecryptorSlot, std::shared_ptr<const MemoryDecryptor>>;

// How to set up one file system of a package. Its kind is its place in the options of a play mode.
struct FileSystemParameters {
  // The package's folder. Empty for the default of its kind, which `PackageLibrary` tells.
  std::string root;

  // Needed by the cache and the web network file systems.
  std::shared_ptr<const RemoteService> remoteService;

  // For the same two, a manifest counts only if it was published for this base version. 0 takes any.
  int baseVersion = 0;

  // For the built-in file system of host mode: initialisation puts its manifest into the cache.
  bool copyManifestToCache = false;

  // A bundle whose slots are empty does not load, nor does a manifest. The editor file system needs none.
  Decryptors decryptors;

  std::string RootOr(const std::string& defaultRoot) const { return root.empty() ? defaultRoot : root; }
};

struct EditorSimulateOptions {
  FileSystemParameters editor;
};

struct OfflineOptions {
  FileSystemParameters builtIn;
};

struct HostOptions {
  FileSystemParameters cache;
  std::optional<FileSystemParameters> builtIn;
};

struct WebOptions {
  FileSystemParameters network;
  std::optional<FileSystemParameters> server;  // The files served beside a web build.
};

using PlayModeOptions = std::variant<EditorSimulateOptions, OfflineOptions, HostOptions, WebOptions>;

}  // namespace Ovra
