#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/bytes.h"

namespace Assets::AOTScript {

// The format in which every bundle is stored: a header, the AES-256-CBC ciphertext and an HMAC-SHA256 tag over both.
// The keys of a bundle derive from the root key, a context and the plaintext, so equal input gives equal files.
// Any thread. No error quotes a key.
class AssetBundleCrypto {
 public:
  static constexpr std::size_t HeaderLength = 96;
  static constexpr std::size_t AuthenticationTagLength = 32;
  static constexpr std::size_t ContextIdLength = 16;
  static constexpr std::size_t SaltLength = 16;
  static constexpr std::size_t InitializationVectorLength = 16;
  static constexpr std::size_t AesKeyLength = 32;
  static constexpr std::size_t HmacKeyLength = 32;
  static constexpr std::size_t DerivedKeyMaterialLength = 80;
  static constexpr std::size_t RootKeyLength = 32;
  static constexpr std::int32_t CurrentEncryptionKeyId = 1;
  static constexpr std::uint8_t CurrentFormatVersion = 1;
  static constexpr std::uint8_t CurrentCipherSuite = 1;
  static constexpr std::uint8_t BundlePayloadKind = 1;
  static constexpr std::uint8_t DeterministicEncryptionFlag = 1;
  static constexpr std::int64_t MaximumPlaintextLength = 1'073'741'824;

  // The header, after the magic. Integers are signed and little-endian.
  static constexpr std::size_t FormatVersionOffset = 8;
  static constexpr std::size_t CipherSuiteOffset = 9;
  static constexpr std::size_t PayloadKindOffset = 10;
  static constexpr std::size_t FlagsOffset = 11;
  static constexpr std::size_t HeaderLengthOffset = 12;
  static constexpr std::size_t KeyIdOffset = 16;
  static constexpr std::size_t ReservedOneOffset = 20;
  static constexpr std::size_t PlaintextLengthOffset = 24;
  static constexpr std::size_t CiphertextLengthOffset = 32;
  static constexpr std::size_t ContextIdOffset = 40;
  static constexpr std::size_t SaltOffset = 56;
  static constexpr std::size_t InitializationVectorOffset = 72;
  static constexpr std::size_t ChunkSizeOffset = 88;
  static constexpr std::size_t ReservedTwoOffset = 92;

  static constexpr std::string_view Magic = "DRAXI001";

  // These keep the uses of the hash functions apart.
  static constexpr std::string_view ContextLabel = "OVRA-BUNDLE-CTX1";
  static constexpr std::string_view DeterministicSaltLabel = "OVRA-BUNDLE-DETERMINISTIC-1";
  static constexpr std::string_view KeyDerivationLabel = "OVRA-KEYS-V01";
  static constexpr std::string_view AuthenticationLabel = "OVRA-AUTH-V1";

  // The environment variable from which the programs take the root key, as 64 hexadecimal digits.
  static constexpr const char* RootKeyVariable = "OVRA_BUNDLE_ROOT_KEY";

  AssetBundleCrypto() = delete;

  // For the host, at start. There is no default key, and no way to read it back. Throws ArgumentError for a wrong
  // length, and InvalidOperationError if another key was set before.
  static void SetRootKey(Ovra::ByteView rootKey);

  // `SetRootKey` from `RootKeyVariable`. False if that is unset or empty. Throws FormatError if it holds no key.
  static bool TrySetRootKeyFromEnvironment();

  // The complete file. Throws argument errors, and InvalidOperationError without a root key.
  static Ovra::Bytes Encrypt(Ovra::ByteView plaintext, std::string_view context);

  // Authenticates, then decrypts, if the file was encrypted for `context`. Throws InvalidDataError naming the failed
  // check, ArgumentError for a blank context, and InvalidOperationError without a root key.
  static Ovra::Bytes Decrypt(Ovra::ByteView encryptedData, std::string_view context);
};

}  // namespace Assets::AOTScript
