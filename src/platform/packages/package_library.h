#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/packages/package.h"

namespace Ovra {

// The packages of the process, by exact name. They last as long as it does. Main thread only.
class PackageLibrary {
 public:
  PackageLibrary() = delete;

  static constexpr std::string_view DefaultFolderName = "Packages";

  struct Settings {
    // Holds the packages, inside the streaming assets and inside the persistent data. May be empty.
    std::string folderName{DefaultFolderName};

    // Gives this process a cache of its own, in the folder "instance-<id>". Empty for the common one.
    std::string instanceId;
  };

  static bool IsStarted();

  // Throws InvalidOperationError if it is started already.
  static void Start();
  static void Start(Settings settings);

  static const std::string& FolderName();
  static const std::string& InstanceId();

  // Null if there is none.
  static std::shared_ptr<Package> FindPackage(std::string_view name);

  // Throws InvalidOperationError before `Start` and for a name that is taken, and ArgumentError for one that cannot
  // name a folder.
  static std::shared_ptr<Package> CreatePackage(std::string name);

  // The root for the editor file system: "Content/<package>" in the client folder, whose files are served unpacked.
  static std::string SimulatedBuildFolder(std::string_view packageName);

  // The default root of the built-in and web server file systems. A URL in a web build, with the names escaped.
  static std::string BuiltInFolder(std::string_view packageName);

  // Holds the cache folders of all packages.
  static std::string CacheRoot();

  // The default root of the cache file system.
  static std::string CacheFolder(std::string_view packageName);
};

}  // namespace Ovra
