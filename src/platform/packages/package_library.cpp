/*
 * Holds the settings and the packages of the process in one shared object, and derives the folders
 * of a package from them and the application's paths. `Start` has to come before `CreatePackage`.
 * The path functions do not check for it, and until then work with the default folder name and no
 * instance.
 */
#include "platform/packages/package_library.h"

#include <filesystem>
#include <map>

#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/text.h"
#include "platform/base/uri.h"
#include "platform/engine/application.h"

namespace Ovra {
namespace {

namespace fs = std::filesystem;

struct Library {
  bool started = false;
  PackageLibrary::Settings settings;
  // `std::less<>` lets `FindPackage` search by a string view without building a string.
  std::map<std::string, std::shared_ptr<Package>, std::less<>> packages;
};

Library& TheLibrary() {
  static auto& library = MakeImmortal<Library>();
  return library;
}

}  // namespace

bool PackageLibrary::IsStarted() { return TheLibrary().started; }

void PackageLibrary::Start() { Start(Settings()); }

void PackageLibrary::Start(Settings settings) {
  if (IsStarted()) throw InvalidOperationError("The package library is started already.");
  // "/Packages/" becomes "Packages". A leading slash would make the path absolute, and joining it
  // to a root with `/` would then discard the root.
  settings.folderName = std::string(Trim(settings.folderName, "/\\"));
  TheLibrary().settings = std::move(settings);
  TheLibrary().started = true;
}

const std::string& PackageLibrary::FolderName() { return TheLibrary().settings.folderName; }
const std::string& PackageLibrary::InstanceId() { return TheLibrary().settings.instanceId; }

std::shared_ptr<Package> PackageLibrary::FindPackage(std::string_view name) {
  const auto& packages = TheLibrary().packages;
  const auto entry = packages.find(name);
  return entry == packages.end() ? nullptr : entry->second;
}

std::shared_ptr<Package> PackageLibrary::CreatePackage(std::string name) {
  if (!IsStarted()) throw InvalidOperationError("The package library is not started.");
  if (FindPackage(name)) throw InvalidOperationError(Format("Package '{}' exists already.", name));
  // Made before the map is touched, so that a name which the constructor refuses leaves no entry
  // behind.
  const auto package = std::make_shared<Package>(name);
  TheLibrary().packages.emplace(std::move(name), package);
  return package;
}

std::string PackageLibrary::SimulatedBuildFolder(std::string_view packageName) {
  return fs::path(Application::Settings().dataPath) / "Content" / packageName;
}

std::string PackageLibrary::BuiltInFolder(std::string_view packageName) {
  const std::string& root = Application::Settings().streamingAssetsPath;
  // Joined as a path even for a URL, so that an empty folder name adds no stray slash: the result
  // is then just the package name.
  const fs::path folder = fs::path(FolderName()) / packageName;
  if (IsHttpUrl(root)) return Format("{}/{}", TrimEnd(root, "/"), EscapePath(folder.string()));
  return fs::path(root) / folder;
}

std::string PackageLibrary::CacheRoot() {
  fs::path root = fs::path(Application::Settings().persistentDataPath) / FolderName();
  // With the default folder name and the id "2", the root ends in "Packages/instance-2".
  if (!InstanceId().empty()) root /= "instance-" + InstanceId();
  return root;
}

std::string PackageLibrary::CacheFolder(std::string_view packageName) { return fs::path(CacheRoot()) / packageName; }

}  // namespace Ovra
