/*
 * Opens a manifest in a fixed order: decrypt the hash file, compare the manifest's hash with it,
 * and only then parse and check whose manifest it is.
 */
#include "platform/packages/sealed_manifest.h"

#include "platform/base/crypto.h"
#include "platform/base/format.h"
#include "platform/packages/bundle_content.h"
#include "platform/packages/package_files.h"

namespace Ovra {

// The prefix is followed by the 64 hex digits of the SHA-256.
std::string SealedManifest::SealOf(ByteView manifest) { return "OVRASEAL" + ToHex(Sha256(manifest)); }

Manifest SealedManifest::Open(std::string_view packageName, std::string_view version,
                              const FileSystemParameters& fileSystem) const {
  // Made from the hash file itself, so this record proves nothing about its origin. That rests on
  // the key and on the file name given as the context.
  const BundleRecord record{.sha256 = ToHex(Sha256(hashFile)), .size = hashFile.size()};
  Bytes seal;
  try {
    const DecryptionArguments args{
        .bundle = &record, .data = hashFile, .context = PackageFiles::HashFileName(packageName, version)};
    seal = DecryptBundle(args, fileSystem.decryptors);
  } catch (const InvalidDataError& error) {
    throw InvalidDataError(
        Format("Version {} of package '{}' was not packed with this client's key, or its hash file is damaged: {}",
               version, packageName, error.what()),
        std::current_exception());
  }
  if (AsText(seal) != SealOf(manifest)) throw InvalidDataError("The manifest does not match its hash.");

  // It is authentic, but a host may still have put it in the place of another.
  Manifest opened = Manifest::Parse(manifest);
  if (opened.PackageName() != packageName) throw InvalidDataError("The manifest belongs to another package.");
  if (opened.Version() != version) {
    throw InvalidDataError(Format("The manifest is that of version {}.", opened.Version()));
  }
  // A base version of 0 accepts a manifest for any; a client with 3 refuses one packed for 2.
  if (fileSystem.baseVersion > 0 && opened.BaseVersion() != fileSystem.baseVersion) {
    throw InvalidDataError(Format("The manifest was packed for base version {}, but this client's is {}.",
                                  opened.BaseVersion(), fileSystem.baseVersion));
  }
  return opened;
}

}  // namespace Ovra
