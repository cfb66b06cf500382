/*
 * Writes test packages where the client will look for them. Pack lays the files out in a temporary
 * folder and has them written encrypted from there; the built-in and remote variants only choose
 * the folder and versions. Simulated content skips packing and is left as plain files.
 */
#include "support/packed_content.h"

#include "assets/asset_bundle_crypto.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/packages/package_library.h"
#include "platform/packages/package_writer.h"
#include "support/temp_folder.h"

namespace Ovra::Testing {
namespace {

namespace fs = std::filesystem;
using Assets::AOTScript::AssetBundleCrypto;

void PutFiles(const fs::path& folder, const ContentFiles& files) {
  // Even without any files the folder exists afterwards.
  CreateFolders(folder);
  for (const auto& [location, content] : files) PutFile(folder / location, content);
}

}  // namespace

void Pack(const fs::path& folder, const std::string& package, const std::string& version, const ContentFiles& files,
          int baseVersion) {
  // Lives until the package is written, then goes with the plain files.
  const TempFolder content;
  PutFiles(content.Path(), files);
  // Set before writing, because Encrypt is handed over without a key.
  AssetBundleCrypto::SetRootKey(FromHex(TestRootKey));
  WritePackage({package, version, content.Path(), folder, &AssetBundleCrypto::Encrypt, baseVersion});
}

void PackBuiltIn(const std::string& package, const std::string& version, const ContentFiles& files) {
  Pack(PackageLibrary::BuiltInFolder(package), package, version, files);
}

void PackRemote(const fs::path& platformRoot, int baseVersion, const std::string& package, int resourceVersion,
                const ContentFiles& files) {
  // Base 7 and resource version 101 give base-7/hot/h-101/ and the package name, with "101" as the
  // package's version.
  Pack(platformRoot / Format("base-{}/hot/h-{}", baseVersion, resourceVersion) / package, package,
       std::to_string(resourceVersion), files, baseVersion);
}

void PutSimulatedContent(const std::string& package, const ContentFiles& files) {
  PutFiles(PackageLibrary::SimulatedBuildFolder(package), files);
}

}  // namespace Ovra::Testing
