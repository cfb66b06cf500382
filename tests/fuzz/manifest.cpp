/*
 * Seals the input as a manifest with a hash file encrypted under a fixed key, opens it, and checks
 * the file names and the location lookup of the result.
 */
#include "assets/asset_bundle_crypto.h"
#include "assets/asset_bundle_decryption_configurator.h"
#include "fuzz_target.h"
#include "platform/base/file.h"
#include "platform/packages/package_files.h"
#include "platform/packages/sealed_manifest.h"

using namespace Assets::AOTScript;

// No fuzzer guesses a hash file, so each input gets a genuine one.
void Ovra::Fuzz::Try(ByteView input) {
  AssetBundleCrypto::SetRootKey(Bytes(AssetBundleCrypto::RootKeyLength, 7));
  FileSystemParameters fileSystem{.baseVersion = 1};
  AssetBundleDecryptionConfigurator::ConfigureWeb(&fileSystem);
  const SealedManifest sealed{ToBytes(input),
                              AssetBundleCrypto::Encrypt(AsBytes(SealedManifest::SealOf(input)), "Main_101.hash")};

  const Manifest manifest = sealed.Open("Main", "101", fileSystem);
  Require(IsPlainFileName(PackageFiles::ManifestFileName(manifest.PackageName(), manifest.Version())),
          "The manifest stays inside the cache.");
  for (const BundleRecord& bundle : manifest.Bundles()) {
    Require(IsPlainFileName(bundle.FileName()), "A bundle stays inside the cache.");
    for (const std::string& location : bundle.locations) {
      // Compares addresses, not contents, so an equal record elsewhere in the list does not pass.
      // The first index found for a location has to be the one of this very bundle.
      Require(&manifest.Bundles().at(manifest.BundlesFor(location).front()) == &bundle, "A location finds its bundle.");
    }
  }
}
