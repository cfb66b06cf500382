/*
 * Wraps OpenSSL's digests, AES, random source and Base64 in functions that return whole buffers
 * and throw on failure. A `Digest` owns one library context, which `Update` feeds and `Finish`
 * closes; `Aes` holds only views, and makes a new context for each `Transform`. Library contexts
 * sit in `Owned` pointers, so they are freed also when `Check` throws.
 */
#include "platform/base/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"

namespace Ovra {
namespace {

// The deleter is a constant of the type, so the pointer stores no function and frees its object
// through `Free`.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

// Must follow the library call directly, on the same thread, since the reason comes from that
// thread's error queue. Clearing the queue keeps an old reason from being reported for a later
// failure.
void Check(bool succeeded, std::string_view what) {
  if (succeeded) return;
  const char* reason = ERR_reason_error_string(ERR_peek_last_error());
  ERR_clear_error();
  throw CryptographicError(Format("{} failed: {}", what, reason ? reason : "no reason given"));
}

// The library counts in `int`.
int IntSize(std::size_t size) {
  if (!std::in_range<int>(size)) throw OverflowError("The data is too large.");
  return static_cast<int>(size);
}

const EVP_CIPHER* AesCipher(std::size_t keySize, bool chained) {
  switch (keySize) {
    case 16:
      return chained ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24:
      return chained ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32:
      return chained ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default:
      throw CryptographicError(Format("An AES key has 16, 24 or 32 bytes, not {}.", keySize));
  }
}

}  // namespace

// Exactly one of the two is set.
struct Digest::State {
  // `Update` and `Finish` choose the library's functions by testing `plain`, and take `keyed` when
  // it is null.
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> plain;
  Owned<EVP_MAC_CTX, EVP_MAC_CTX_free> keyed;

  static std::unique_ptr<State> Plain(const EVP_MD* algorithm) {
    auto state = std::make_unique<State>();
    state->plain.reset(EVP_MD_CTX_new());
    Check(state->plain && EVP_DigestInit_ex(state->plain.get(), algorithm, nullptr), "Starting a digest");
    return state;
  }
};

Digest::Digest(std::unique_ptr<State> state) : _state(std::move(state)) {}
// Defaulted here because `State` is incomplete in the header, and deleting it needs the whole
// type.
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;
Digest::~Digest() = default;

Digest Digest::Sha256() { return Digest(State::Plain(EVP_sha256())); }

Digest Digest::Md5() { return Digest(State::Plain(EVP_md5())); }

Digest Digest::HmacSha256(ByteView key) {
  // May be released on return, since the context keeps its own reference. If the fetch fails,
  // `keyed` stays null and the `Check` below throws.
  const Owned<EVP_MAC, EVP_MAC_free> hmac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  auto state = std::make_unique<State>();
  if (hmac) state->keyed.reset(EVP_MAC_CTX_new(hmac.get()));
  char digest[] = "SHA256";
  const std::array parameters{OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                              OSSL_PARAM_construct_end()};
  Check(state->keyed && EVP_MAC_init(state->keyed.get(), key.data(), key.size(), parameters.data()),
        "Starting an HMAC");
  return Digest(std::move(state));
}

Digest& Digest::Update(ByteView bytes) {
  Check(_state->plain ? EVP_DigestUpdate(_state->plain.get(), bytes.data(), bytes.size())
                      : EVP_MAC_update(_state->keyed.get(), bytes.data(), bytes.size()),
        "Feeding a digest");
  return *this;
}

Bytes Digest::Finish() {
  const auto& [plain, keyed] = *_state;
  // The algorithm sets the size: 32 bytes for SHA-256, 16 for MD5.
  Bytes digest(plain ? EVP_MD_CTX_get_size(plain.get()) : EVP_MAC_CTX_get_mac_size(keyed.get()));
  std::size_t written = 0;
  Check(plain ? EVP_DigestFinal_ex(plain.get(), digest.data(), nullptr)
              : EVP_MAC_final(keyed.get(), digest.data(), &written, digest.size()),
        "Finishing a digest");
  return digest;
}

Aes Aes::Cbc(ByteView key, ByteView initializationVector) {
  // `Transform` takes an empty vector to mean ECB, so one must not get through here.
  if (initializationVector.size() != BlockSize) throw CryptographicError("An initialization vector has 16 bytes.");
  return {key, initializationVector};
}

Bytes Aes::Transform(ByteView input, bool encrypt) const {
  const EVP_CIPHER* cipher = AesCipher(_key.size(), !_initializationVector.empty());
  const Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> context(EVP_CIPHER_CTX_new());
  // A failed start is told apart from failing data: it throws NotSupportedError, and bypasses
  // `Check`, so the error queue is cleared by hand.
  if (!context ||
      !EVP_CipherInit_ex(context.get(), cipher, nullptr, _key.data(), _initializationVector.data(), encrypt)) {
    ERR_clear_error();
    throw NotSupportedError("AES implementation is unavailable on this platform.");
  }

  // A vector zero-fills as it grows. Growing by slices lets the cipher overwrite the zeros while they are in the cache.
  constexpr std::size_t SliceSize = 64 * 1024;
  Bytes output;
  // Enough for every `resize` below, so the buffer never moves and leaves no plaintext behind in
  // freed memory.
  output.reserve(input.size() + 2 * BlockSize);
  std::size_t written = 0;
  int added = 0;
  bool succeeded = true;
  for (; succeeded && !input.empty(); written += added) {
    const ByteView slice = input.first(std::min(input.size(), SliceSize));
    input = input.subspan(slice.size());
    // The spare block is for bytes that the cipher held back earlier. Decrypting 128 KiB gives
    // 65520 bytes for the first slice, as the last block may be padding, and 65536 for the second.
    output.resize(written + slice.size() + BlockSize);
    succeeded = EVP_CipherUpdate(context.get(), &output[written], &added, slice.data(), IntSize(slice.size()));
  }
  output.resize(written + BlockSize);
  // Encryption adds its padding here, so 32 bytes become 48 and an empty input becomes 16.
  // Decryption checks and removes it, and fails on an empty input.
  succeeded = succeeded && EVP_CipherFinal_ex(context.get(), &output[written], &added);
  // Before `Check`, which throws: a decryption that fails on its padding has already written
  // plaintext.
  if (!succeeded) Wipe(output);
  Check(succeeded, encrypt ? "AES encryption" : "AES decryption");
  output.resize(written + added);
  return output;
}

Bytes RandomBytes(std::size_t count) {
  Bytes bytes(count);
  // Compared with 1 because the library may also return -1, which would count as true.
  Check(RAND_bytes(bytes.data(), IntSize(count)) == 1, "Drawing random bytes");
  return bytes;
}

bool FixedTimeEquals(ByteView left, ByteView right) {
  // Ranges of different sizes are unequal at once; only the contents are compared in constant
  // time.
  return left.size() == right.size() && CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

void Wipe(std::span<std::uint8_t> bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

std::string ToBase64(ByteView bytes) {
  // The extra byte is for the zero that the encoder appends. Five bytes need 5 + 2 = 7, 7 / 3 = 2
  // groups and so 8 + 1 bytes; the encoder returns 8, and the resize drops the zero.
  Bytes text(IntSize((bytes.size() + 2) / 3 * 4 + 1));
  text.resize(EVP_EncodeBlock(text.data(), bytes.data(), IntSize(bytes.size())));
  return std::string(AsText(text));
}

Bytes FromBase64(std::string_view text) {
  constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string compact(text);
  std::erase_if(compact, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
  const std::string_view digits = TrimEnd(compact, "=");
  const std::size_t padding = compact.size() - digits.size();
  // An equals sign before the end stays in `digits` and is refused there, as it is not in the
  // alphabet.
  if (compact.size() % 4 != 0 || padding > 2 || digits.find_first_not_of(Alphabet) != std::string_view::npos) {
    throw FormatError("The text is not valid Base64.");
  }
  Bytes bytes(compact.size() / 4 * 3);
  Check(EVP_DecodeBlock(bytes.data(), AsBytes(compact).data(), IntSize(compact.size())) >= 0, "Decoding Base64");
  // The decoder counts padding as zero bytes: "TWE=" gives three, of which the last is dropped,
  // leaving "Ma".
  bytes.resize(bytes.size() - padding);
  return bytes;
}

}  // namespace Ovra
