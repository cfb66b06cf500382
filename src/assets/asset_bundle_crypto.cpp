#include "assets/asset_bundle_crypto.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "platform/base/crypto.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/mutex.h"
#include "platform/base/text.h"

namespace Assets::AOTScript {

using namespace Ovra;

namespace {

using Crypto = AssetBundleCrypto;
using RootKey = std::array<std::uint8_t, Crypto::RootKeyLength>;

constexpr std::size_t Sha256Length = 32;
constexpr std::size_t Overhead = Crypto::HeaderLength + Crypto::AuthenticationTagLength;

// Key material, which is zero-filled when its scope ends, whichever way.
class Secret {
 public:
  explicit Secret(Bytes bytes) : _bytes(std::move(bytes)) {}
  Secret(Secret&&) = default;
  ~Secret() { Wipe(_bytes); }

  ByteView View() const { return _bytes; }
  std::span<std::uint8_t> Writable() { return _bytes; }

 private:
  Bytes _bytes;
};

struct BundleKeys {
  Secret material;

  ByteView AesKey() const { return material.View().first(Crypto::AesKeyLength); }
  ByteView HmacKey() const { return material.View().subspan(Crypto::AesKeyLength, Crypto::HmacKeyLength); }
  ByteView InitializationVector() const { return material.View().last(Crypto::InitializationVectorLength); }
};

Mutex rootKeyMutex;
std::optional<RootKey> RootKeyV1 OVRA_GUARDED_BY(rootKeyMutex);

ByteView GetRootKey(std::int32_t keyId) {
  if (keyId != Crypto::CurrentEncryptionKeyId) throw InvalidDataError(Format("Unsupported Bundle key id: {}", keyId));
  Lock lock(rootKeyMutex);
  if (!RootKeyV1) throw InvalidOperationError(Format("The bundle root key is not set ({}).", Crypto::RootKeyVariable));
  return *RootKeyV1;  // Once set it never changes, so the view needs no lock.
}

std::array<std::uint8_t, 1> OneByte(std::uint8_t value) { return {value}; }

Bytes Combine(std::initializer_list<ByteView> arrays) {
  std::size_t length = 0;
  for (const ByteView array : arrays) length += array.size();
  Bytes combined;
  combined.reserve(length);  // Growing would leave copies of key material behind.
  for (const ByteView array : arrays) combined.insert(combined.end(), array.begin(), array.end());
  return combined;
}

// The pieces are fed where they lie, so that no concatenated copy exists.
Bytes ComputeHmacSha256(ByteView key, std::initializer_list<ByteView> data) {
  Digest hmac = Digest::HmacSha256(key);
  for (const ByteView piece : data) hmac.Update(piece);
  return hmac.Finish();
}

Bytes CreateContextId(std::string_view context) {
  const Secret digest(Sha256(Combine({AsBytes(Crypto::ContextLabel), OneByte(0), AsBytes(context)})));
  return ToBytes(digest.View().first(Crypto::ContextIdLength));
}

Secret CreateDeterministicSalt(ByteView rootKey, std::int32_t keyId, ByteView contextId, ByteView plaintextDigest) {
  const Secret hmac(ComputeHmacSha256(
      rootKey, {AsBytes(Crypto::DeterministicSaltLabel), LittleEndian(keyId), OneByte(1), contextId, plaintextDigest}));
  return Secret(ToBytes(hmac.View().first(Crypto::SaltLength)));
}

// RFC 5869, section 2.3.
Secret HkdfExpandSha256(ByteView pseudoRandomKey, ByteView info, std::size_t outputLength) {
  if (outputLength > 255 * Sha256Length) {
    throw ArgumentOutOfRangeError("HKDF cannot give that many bytes.", "outputLength", outputLength);
  }
  Secret output{Bytes(outputLength)};
  ByteView previous;
  for (std::size_t offset = 0; offset < outputLength; offset += Sha256Length) {
    const Secret block(ComputeHmacSha256(pseudoRandomKey, {previous, info, OneByte(offset / Sha256Length + 1)}));
    const auto target = output.Writable().subspan(offset, std::min(Sha256Length, outputLength - offset));
    std::ranges::copy(block.View().first(target.size()), target.begin());
    previous = target;
  }
  return output;
}

BundleKeys DeriveKeys(ByteView rootKey, ByteView salt, std::int32_t keyId, ByteView contextId) {
  const Secret pseudoRandomKey(ComputeHmacSha256(salt, {rootKey}));
  const Bytes info =
      Combine({AsBytes(Crypto::KeyDerivationLabel), OneByte(1), OneByte(1), LittleEndian(keyId), contextId});
  return {HkdfExpandSha256(pseudoRandomKey.View(), info, Crypto::DerivedKeyMaterialLength)};
}

Bytes ComputeAuthenticationTag(ByteView hmacKey, ByteView header, ByteView ciphertext) {
  try {
    return ComputeHmacSha256(hmacKey, {AsBytes(Crypto::AuthenticationLabel), header, ciphertext});
  } catch (const CryptographicError&) {
    throw CryptographicError("Failed to calculate Bundle authentication tag.", std::current_exception());
  }
}

Bytes EncryptAesCbc(ByteView plaintext, ByteView aesKey, ByteView initializationVector) {
  return Aes::Cbc(aesKey, initializationVector).Encrypt(plaintext);
}

Bytes DecryptAesCbc(ByteView ciphertext, ByteView aesKey, ByteView initializationVector) {
  try {
    return Aes::Cbc(aesKey, initializationVector).Decrypt(ciphertext);
  } catch (const CryptographicError&) {
    throw InvalidDataError("Bundle decryption failed.", std::current_exception());
  }
}

Bytes CreateHeader(std::int32_t keyId, std::int64_t plaintextLength, std::int64_t ciphertextLength, ByteView contextId,
                   ByteView salt, ByteView initializationVector) {
  Bytes header(Crypto::HeaderLength);
  const auto put = [&](std::size_t offset, ByteView field) { std::ranges::copy(field, &header[offset]); };
  put(0, AsBytes(Crypto::Magic));
  header[Crypto::FormatVersionOffset] = Crypto::CurrentFormatVersion;
  header[Crypto::CipherSuiteOffset] = Crypto::CurrentCipherSuite;
  header[Crypto::PayloadKindOffset] = Crypto::BundlePayloadKind;
  header[Crypto::FlagsOffset] = Crypto::DeterministicEncryptionFlag;
  put(Crypto::HeaderLengthOffset, LittleEndian<std::int32_t>(Crypto::HeaderLength));
  put(Crypto::KeyIdOffset, LittleEndian(keyId));
  put(Crypto::PlaintextLengthOffset, LittleEndian(plaintextLength));
  put(Crypto::CiphertextLengthOffset, LittleEndian(ciphertextLength));
  put(Crypto::ContextIdOffset, contextId);
  put(Crypto::SaltOffset, salt);
  put(Crypto::InitializationVectorOffset, initializationVector);
  return header;
}

void ValidateFixedHeader(ByteView encryptedData) {
  if (encryptedData.size() < Overhead + Aes::BlockSize) throw InvalidDataError("Bundle encrypted file is truncated.");
  if (!FixedTimeEquals(encryptedData.first(Crypto::Magic.size()), AsBytes(Crypto::Magic))) {
    throw InvalidDataError("Bundle encrypted file magic is invalid.");
  }

  const auto expectByte = [&](std::size_t offset, std::uint8_t expected, std::string_view refusal) {
    const int found = encryptedData[offset];
    if (found != expected) throw InvalidDataError(Format("{}: {}", refusal, found));
  };
  expectByte(Crypto::FormatVersionOffset, Crypto::CurrentFormatVersion, "Unsupported Bundle format version");
  expectByte(Crypto::CipherSuiteOffset, Crypto::CurrentCipherSuite, "Unsupported Bundle cipher suite");
  expectByte(Crypto::PayloadKindOffset, Crypto::BundlePayloadKind, "Unsupported encrypted payload kind");
  expectByte(Crypto::FlagsOffset, Crypto::DeterministicEncryptionFlag, "Unsupported Bundle encryption flags");

  if (ReadLittleEndian<std::int32_t>(encryptedData, Crypto::HeaderLengthOffset) != Crypto::HeaderLength) {
    throw InvalidDataError("Bundle encrypted header length is invalid.");
  }
  for (const std::size_t offset : {Crypto::ReservedOneOffset, Crypto::ChunkSizeOffset, Crypto::ReservedTwoOffset}) {
    if (ReadLittleEndian<std::int32_t>(encryptedData, offset) != 0) {
      throw InvalidDataError("Bundle encrypted header contains unsupported fields.");
    }
  }
}

void ValidateLengths(std::size_t actualFileLength, std::int64_t plaintextLength, std::int64_t ciphertextLength) {
  constexpr std::int64_t BlockSize = Aes::BlockSize;
  if (plaintextLength < 1 || plaintextLength > Crypto::MaximumPlaintextLength) {
    throw InvalidDataError(Format("Bundle plaintext length is invalid: {}", plaintextLength));
  }
  if (ciphertextLength < 1 || ciphertextLength > std::numeric_limits<std::int32_t>::max() ||
      ciphertextLength % BlockSize != 0) {
    throw InvalidDataError(Format("Bundle ciphertext length is invalid: {}", ciphertextLength));
  }
  if (const std::size_t expected = ciphertextLength + Overhead; actualFileLength != expected) {
    throw InvalidDataError(
        Format("Bundle encrypted file length mismatch. expected={}, actual={}", expected, actualFileLength));
  }
  if (const std::int64_t padding = ciphertextLength - plaintextLength; padding < 1 || padding > BlockSize) {
    throw InvalidDataError(Format("Bundle encrypted padding length is invalid: {}", padding));
  }
}

}  // namespace

void AssetBundleCrypto::SetRootKey(ByteView rootKey) {
  if (rootKey.size() != RootKeyLength) throw ArgumentError("The bundle root key must have 32 bytes.", "rootKey");
  Lock lock(rootKeyMutex);
  if (!RootKeyV1) {
    std::ranges::copy(rootKey, RootKeyV1.emplace().begin());
  } else if (!FixedTimeEquals(*RootKeyV1, rootKey)) {
    throw InvalidOperationError("Another bundle root key has already been set.");
  }
}

bool AssetBundleCrypto::TrySetRootKeyFromEnvironment() {
  const char* value = std::getenv(RootKeyVariable);
  const std::string_view digits = Trim(value ? value : "");
  if (digits.empty()) return false;
  if (digits.size() != 2 * RootKeyLength || !TrimStart(digits, "0123456789abcdefABCDEF").empty()) {
    throw FormatError(Format("{} must hold the bundle root key as 64 hexadecimal digits.", RootKeyVariable));
  }
  SetRootKey(Secret(FromHex(digits)).View());
  return true;
}

Bytes AssetBundleCrypto::Encrypt(ByteView plaintext, std::string_view context) {
  if (plaintext.empty()) throw ArgumentError("Bundle plaintext is empty.", "plaintext");
  if (IsBlank(context)) throw ArgumentError("Bundle encryption context is empty.", "context");
  if (plaintext.size() > MaximumPlaintextLength) {
    throw ArgumentOutOfRangeError(
        Format("Bundle plaintext exceeds the supported limit: {} bytes.", MaximumPlaintextLength), "plaintext",
        plaintext.size());
  }

  const ByteView rootKey = GetRootKey(CurrentEncryptionKeyId);
  const Bytes contextId = CreateContextId(context);
  const Secret plaintextDigest(Sha256(plaintext));
  const Secret salt = CreateDeterministicSalt(rootKey, CurrentEncryptionKeyId, contextId, plaintextDigest.View());
  const BundleKeys keys = DeriveKeys(rootKey, salt.View(), CurrentEncryptionKeyId, contextId);

  const Bytes ciphertext = EncryptAesCbc(plaintext, keys.AesKey(), keys.InitializationVector());
  const Bytes header = CreateHeader(CurrentEncryptionKeyId, plaintext.size(), ciphertext.size(), contextId, salt.View(),
                                    keys.InitializationVector());
  return Combine({header, ciphertext, ComputeAuthenticationTag(keys.HmacKey(), header, ciphertext)});
}

Bytes AssetBundleCrypto::Decrypt(ByteView encryptedData, std::string_view context) {
  if (IsBlank(context)) throw ArgumentError("Bundle encryption context is empty.", "context");
  ValidateFixedHeader(encryptedData);
  const ByteView header = encryptedData.first(HeaderLength);
  const auto keyId = ReadLittleEndian<std::int32_t>(header, KeyIdOffset);
  const auto plaintextLength = ReadLittleEndian<std::int64_t>(header, PlaintextLengthOffset);
  const auto ciphertextLength = ReadLittleEndian<std::int64_t>(header, CiphertextLengthOffset);
  ValidateLengths(encryptedData.size(), plaintextLength, ciphertextLength);

  const ByteView ciphertext = encryptedData.subspan(HeaderLength, ciphertextLength);
  const ByteView initializationVector = header.subspan(InitializationVectorOffset, InitializationVectorLength);
  const ByteView contextId = header.subspan(ContextIdOffset, ContextIdLength);
  const BundleKeys keys = DeriveKeys(GetRootKey(keyId), header.subspan(SaltOffset, SaltLength), keyId, contextId);

  const Bytes tag = ComputeAuthenticationTag(keys.HmacKey(), header, ciphertext);
  if (!FixedTimeEquals(tag, encryptedData.last(AuthenticationTagLength))) {
    throw InvalidDataError("Bundle authentication failed.");
  }
  // Authentic, but perhaps another file of the same key: the one for another bundle, or a bundle for a hash file.
  if (!FixedTimeEquals(contextId, CreateContextId(context))) {
    throw InvalidDataError("Bundle was encrypted for another context.");
  }
  if (!FixedTimeEquals(keys.InitializationVector(), initializationVector)) {
    throw InvalidDataError("Bundle initialization vector is invalid.");
  }

  Bytes plaintext = DecryptAesCbc(ciphertext, keys.AesKey(), initializationVector);
  if (std::cmp_not_equal(plaintext.size(), plaintextLength)) {
    Wipe(plaintext);
    throw InvalidDataError(
        Format("Bundle plaintext length mismatch. expected={}, actual={}", plaintextLength, plaintext.size()));
  }
  return plaintext;
}

}  // namespace Assets::AOTScript
