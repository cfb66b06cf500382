#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "assets/asset_bundle_crypto.h"
#include "assets/game_remote_services.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/json.h"
#include "platform/base/text.h"
#include "platform/base/uri.h"
#include "platform/engine/application.h"
#include "platform/packages/content_folder.h"
#include "platform/packages/package_files.h"
#include "platform/packages/package_folder.h"
#include "platform/packages/package_library.h"
#include "platform/packages/package_writer.h"

namespace {

using namespace Ovra;
using Assets::AOTScript::AssetBundleCrypto;
using Assets::AOTScript::GameRemoteServices;

struct Options {
  std::string content;
  std::string package;
  std::string version;
  std::string client;
  std::string remote;
  std::string base;
};

// Only as a client would spell it, or it would look in another folder.
int ParsePositive(const char* option, const std::string& text) {
  const int number = ParseDigits<int>(text).value_or(0);
  if (number == 0 || std::to_string(number) != text) {
    throw CLI::ValidationError(option,
                               Format("It takes a positive whole number without leading zeros, not '{}'.", text));
  }
  return number;
}

void Describe(CLI::App& app, Options& options) {
  app.add_option("--content", options.content, "The files to pack; a file's path below this folder is its location")
      ->required()
      ->check(CLI::ExistingDirectory.description(""))
      ->type_name("DIR");
  app.add_option("--package", options.package, "The name of the package")->required()->type_name("NAME");
  app.add_option("--version", options.version, "The version to write; a positive whole number for --remote")
      ->required()
      ->type_name("VERSION");

  CLI::Option_group& destination = *app.add_option_group("Destination");
  destination.require_option(1);
  destination.add_option("--client", options.client, "Build it into this client folder")->type_name("DIR");
  CLI::Option* const remote =
      destination.add_option("--remote", options.remote, "Publish it in DIR/base-BASE/hot/h-VERSION/NAME")
          ->type_name("DIR");
  remote->needs(app.add_option("--base", options.base, "The base version of the clients that get this update")
                    ->needs(remote)
                    ->type_name("BASE"));

  app.footer(
      "The folder for --remote is a host's platform folder, such as cdn/Android. A version there never changes,\n"
      "none goes below one that is published for its base, and all versions for one base are packed with one key.\n"
      "OVRA_BUNDLE_ROOT_KEY holds the key to encrypt with, as 64 hexadecimal digits.\n"
      "Exits with 0 once the version is complete, 1 if it could not be written, 2 for a wrong command line.");
}

// Asks the code that will look for the files, so that the two cannot disagree. A host serves the path of a URL from
// the folder of that path unescaped.
std::filesystem::path OutputFolder(const Options& options, int baseVersion) {
  if (baseVersion == 0) {
    Application::Configure({.dataPath = options.client});
    return PackageLibrary::BuiltInFolder(options.package);
  }
  constexpr std::string_view Host = "http://host/";
  const GameRemoteServices addresses(Host, "", options.package, baseVersion,
                                     ParsePositive("--version", options.version));
  const std::string url = addresses.GetRemoteUrls("").front();
  // Less the slash at the end of the URL of a folder.
  return (std::filesystem::path(options.remote) / UnescapePath(url.substr(Host.size())))
      .lexically_normal()
      .parent_path();
}

// One version of one package that a host's folder holds for the base of the version being packed.
struct PublishedVersion {
  std::string package;
  std::string version;
  PackageFolder folder;
};

// Each version of each package lies in a folder of its own, beside those of the others.
void ForEachPackageFolder(const std::filesystem::path& versions,
                          const std::function<void(const std::filesystem::path& path, PackageFolder folder)>& visit) {
  if (!std::filesystem::is_directory(versions)) return;
  for (const auto& version : std::filesystem::directory_iterator(versions)) {
    if (!version.is_directory()) continue;
    for (const auto& package : std::filesystem::directory_iterator(version)) {
      if (!package.is_directory()) continue;
      visit(package.path(), PackageFolder::Published(package.path().filename(), package));
    }
  }
}

// A folder holds a version once its version file is there. Throws InvalidDataError, naming the file, for a version file
// that is damaged.
std::vector<PublishedVersion> SurveyPublishedVersions(const std::filesystem::path& versions) {
  std::vector<PublishedVersion> published;
  ForEachPackageFolder(versions, [&](const std::filesystem::path& path, PackageFolder folder) {
    const std::string package = path.filename();
    if (!FileExists(path / PackageFiles::VersionFileName(package))) return;
    published.push_back({package, folder.ReadVersion(), std::move(folder)});
  });
  return published;
}

// A client takes only what was packed with its own key, so a version packed with another would strand every client
// that has one of the versions published for its base.
void CheckKeyOfPublishedVersions(const std::vector<PublishedVersion>& published,
                                 const std::filesystem::path& versions) {
  for (const auto& [package, version, folder] : published) {
    try {
      AssetBundleCrypto::Decrypt(folder.ReadManifest(version).hashFile, PackageFiles::HashFileName(package, version));
    } catch (const InvalidDataError&) {
      throw InvalidOperationError(Format(
          "Version {} of package '{}' in {} was packed with another key, or its hash file is damaged. The clients "
          "that have it take nothing packed with this one: set {} to the key that packed it, or publish for a new "
          "base version.",
          version, package, versions.parent_path().string(), AssetBundleCrypto::RootKeyVariable));
    }
  }
}

// A client goes to whichever version the version service offers, so one below a published version would take the
// players who have that back to older content without a word. The same version again is how the other packages of it
// are published.
void CheckVersionRises(const std::vector<PublishedVersion>& published, int version) {
  const auto number = [](const PublishedVersion& entry) { return ParseDigits<int>(entry.version).value_or(0); };
  const auto highest = std::ranges::max_element(published, {}, number);
  if (highest == published.end() || number(*highest) <= version) return;
  throw InvalidOperationError(Format(
      "Version {} of package '{}' is published for this base already, above {}, and the clients that have it would go "
      "back. To roll back, let the version service offer an earlier published version, or publish the old content "
      "under a new number above {}.",
      highest->version, highest->package, version, highest->version));
}

// A client would learn of it only when it loads the file. Here templates and scenes are known by the ends of their
// names, as a file of another kind may look like broken JSON.
void CheckTemplates(const std::filesystem::path& content) {
  for (const BundleRecord& bundle : ContentFolder::PlanBundles(content)) {
    for (const std::string& location : bundle.locations) {
      const std::filesystem::path path = content / location;
      if (path.extension() != ".prefab" && path.extension() != ".scene") continue;
      try {
        ParseJson(ReadTextFile(path));
      } catch (const JsonError& error) {
        throw InvalidDataError(Format("'{}' is not a template: {}", location, error.what()));
      }
    }
  }
}

void Pack(const Options& options) {
  const int baseVersion = options.remote.empty() && options.base.empty() ? 0 : ParsePositive("--base", options.base);
  const std::filesystem::path output = OutputFolder(options, baseVersion);
  if (!AssetBundleCrypto::TrySetRootKeyFromEnvironment()) {
    throw InvalidOperationError(Format("The root key is missing: set {}.", AssetBundleCrypto::RootKeyVariable));
  }
  if (baseVersion > 0) {
    const std::filesystem::path versions = output.parent_path().parent_path();
    const std::vector<PublishedVersion> published = SurveyPublishedVersions(versions);
    CheckKeyOfPublishedVersions(published, versions);
    CheckVersionRises(published, ParsePositive("--version", options.version));
  }
  CheckTemplates(options.content);
  const PackageSummary summary = WritePackage(
      {options.package, options.version, options.content, output, &AssetBundleCrypto::Encrypt, baseVersion});
  // The writer tidies the folder that it wrote. The others of the base may hold drafts of killed runs too, which a host
  // would serve; only now, so that a run that is refused changes nothing on the host and one that fails takes nothing.
  if (baseVersion > 0) {
    ForEachPackageFolder(output.parent_path().parent_path(),
                         [&](const std::filesystem::path& path, const PackageFolder& folder) {
                           if (path != output) folder.DropDrafts();
                         });
  }
  std::cout << Format("{} {}: {} files in {} bundles, {} bytes, in {}\n", options.package, options.version,
                      summary.fileCount, summary.bundleCount, summary.totalBytes, output.string());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app("Turns a content folder into one version of an encrypted package.", "ovra-pack");
  Describe(app, options);
  try {
    app.parse(argc, argv);
    Pack(options);
    return 0;
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  } catch (const std::exception& error) {
    std::cerr << "ovra-pack: " << error.what() << '\n';
    return 1;
  }
}
