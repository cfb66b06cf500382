#pragma once

#include <map>
#include <string>

#include "platform/base/bytes.h"
#include "platform/base/error.h"
#include "platform/packages/file_system_parameters.h"
#include "platform/packages/manifest.h"

// The plain bytes of a bundle are "OVRABND1" and then, for each file, its location and its bytes, each after its length
// as 32 little-endian bits. Any thread.
namespace Ovra {

// The files of one bundle, by location.
using BundleContent = std::map<std::string, SharedBytes, std::less<>>;

// The stored file is not the one that the manifest names. Another copy may be good.
class DamagedBundleError : public InvalidDataError {
 public:
  using InvalidDataError::InvalidDataError;
};

Bytes SerializeBundle(const BundleContent& content);

// The files share the buffer of `plaintext`. Throws InvalidDataError.
BundleContent ParseBundle(const SharedBytes& plaintext);

// What a bundle of that package is encrypted for: the package's name, a slash, and the folder or the large file that
// the bundle stands for. It is unique within all packages, and differs from a hash file's, which is that file's name.
std::string BundleContext(std::string_view packageName, const BundleRecord& bundle);

// Throws DamagedBundleError unless these are the size and the hash in `record`.
void CheckStoredBundle(const BundleRecord& record, std::uint64_t size, ByteView sha256);

// With the decryptor for its kind. Throws what that throws, and InvalidOperationError without one.
Bytes DecryptBundle(const DecryptionArguments& args, const Decryptors& decryptors);

// Checks, decrypts and parses a stored bundle. Any error but DamagedBundleError means that the file is as it was
// published, so that fetching it again would not help.
BundleContent OpenBundle(std::string_view packageName, const BundleRecord& record, ByteView stored,
                         std::string filePath, const Decryptors& decryptors);

}  // namespace Ovra
