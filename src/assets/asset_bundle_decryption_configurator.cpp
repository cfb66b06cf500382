/*
 * Puts one decryptor object, shared by every caller, into slots of the parameters handed in: the
 * local variant fills three, the web variant leaves out `AssetBundleFallback`.
 */
#include "assets/asset_bundle_decryption_configurator.h"

#include <initializer_list>

#include "assets/asset_bundle_decryptor.h"
#include "platform/base/error.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using enum DecryptorSlot;

void AddDecryptor(FileSystemParameters* fileSystemParameters, std::initializer_list<DecryptorSlot> slots) {
  static const auto BundleDecryptor = std::make_shared<const AssetBundleDecryptor>();
  if (!fileSystemParameters) throw ArgumentNullError("fileSystemParameters");
  // Overwrites whatever decryptor a slot already had, so a caller with one of its own must set it
  // afterwards.
  for (const DecryptorSlot slot : slots) fileSystemParameters->decryptors[slot] = BundleDecryptor;
}

}  // namespace

void AssetBundleDecryptionConfigurator::ConfigureLocal(FileSystemParameters* fileSystemParameters) {
  AddDecryptor(fileSystemParameters, {AssetBundle, RawFile, AssetBundleFallback});
}

void AssetBundleDecryptionConfigurator::ConfigureWeb(FileSystemParameters* fileSystemParameters) {
  AddDecryptor(fileSystemParameters, {AssetBundle, RawFile});
}

}  // namespace Assets::AOTScript
