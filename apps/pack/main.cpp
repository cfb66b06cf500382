#include <CLI/CLI.hpp>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "assets/asset_bundle_crypto.h"
#include "assets/game_remote_services.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/engine/application.h"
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
  int baseVersion = 0;
};

void Describe(CLI::App& app, Options& options) {
  app.add_option("--content", options.content, "The files to pack; a file's path below this folder is its location")
      ->required()
      ->check(CLI::ExistingDirectory.description(""))
      ->type_name("DIR");
  app.add_option("--package", options.package, "The name of the package")->required()->type_name("NAME");
  app.add_option("--version", options.version, "The version to write; a positive number for --remote")
      ->required()
      ->type_name("VERSION");

  CLI::Option_group& destination = *app.add_option_group("Destination");
  destination.require_option(1);
  destination.add_option("--client", options.client, "Build it into this client folder")->type_name("DIR");
  CLI::Option* const remote =
      destination.add_option("--remote", options.remote, "Publish it in DIR/base-BASE/hot/h-VERSION/NAME")
          ->type_name("DIR");
  remote->needs(app.add_option("--base", options.baseVersion, "The base version of the clients that get this update")
                    ->check(CLI::PositiveNumber.description(""))
                    ->needs(remote)
                    ->type_name("BASE"));

  app.footer(
      "The folder for --remote is a host's platform folder, such as cdn/Android.\n"
      "OVRA_BUNDLE_ROOT_KEY holds the key to encrypt with, as 64 hexadecimal digits.\n"
      "Exits with 0 once the version is complete, 1 if it could not be written, 2 for a wrong command line.");
}

// Asks the code that will look for the files, so that the two cannot disagree.
std::filesystem::path OutputFolder(const Options& options) {
  if (options.baseVersion == 0) {
    Application::Configure({.dataPath = options.client});
    return PackageLibrary::BuiltInFolder(options.package);
  }
  const int version = ParseDigits<int>(options.version).value_or(0);
  if (version == 0 || std::to_string(version) != options.version) {
    throw CLI::ValidationError("--version", "A remote version is a positive number without leading zeros.");
  }
  const GameRemoteServices addresses(".", "", options.package, options.baseVersion, version);
  return (std::filesystem::path(options.remote) / addresses.GetRemoteUrls("").front()).lexically_normal();
}

void Pack(const Options& options) {
  const std::filesystem::path output = OutputFolder(options);
  if (!AssetBundleCrypto::TrySetRootKeyFromEnvironment()) {
    throw InvalidOperationError(Format("The root key is missing: set {}.", AssetBundleCrypto::RootKeyVariable));
  }
  const PackageSummary summary =
      WritePackage({options.package, options.version, options.content, output, &AssetBundleCrypto::Encrypt});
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
