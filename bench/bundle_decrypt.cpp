// The speed of decrypting a 64 MiB bundle, over that of a bare HMAC plus CBC into a fresh buffer.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <stdexcept>

#include "assets/asset_bundle_crypto.h"
#include "platform/base/crypto.h"
#include "ratio.h"

namespace {

using namespace Ovra;
using Assets::AOTScript::AssetBundleCrypto;

// Authenticates the whole ciphertext, then decrypts it. The plaintext is discarded, as only the
// time counts. The cipher reads 32 bytes of the key, so a shorter one would be read past its end.
void BareHmacAndCbc(ByteView key, ByteView ciphertext) {
  std::uint8_t tag[EVP_MAX_MD_SIZE];
  // Left uninitialised, so that clearing it adds nothing to the baseline. The extra block is room
  // that OpenSSL may need beyond the input.
  const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(ciphertext.size() + Aes::BlockSize);
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(),
                                                                               EVP_CIPHER_CTX_free);
  int written = 0;
  // The first 16 bytes of the tag stand in for the initialisation vector, whose value does not
  // affect the speed.
  if (!HMAC(EVP_sha256(), key.data(), key.size(), ciphertext.data(), ciphertext.size(), tag, nullptr) ||
      !EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_cbc(), nullptr, key.data(), tag) ||
      !EVP_DecryptUpdate(cipher.get(), output.get(), &written, ciphertext.data(), ciphertext.size())) {
    throw std::runtime_error("The baseline failed.");
  }
}

}  // namespace

int main() {
  constexpr std::size_t Size = 64 << 20;
  const Bytes key = RandomBytes(AssetBundleCrypto::RootKeyLength);
  AssetBundleCrypto::SetRootKey(key);
  const Bytes file = AssetBundleCrypto::Encrypt(RandomBytes(Size), "bench");
  const ByteView ciphertext = ByteView(file).subspan(AssetBundleCrypto::HeaderLength, Size);

  // Baseline time over Decrypt time: 1 means equally fast, 0.5 that Decrypt takes twice as long.
  Bench::Report("bundle_decrypt", 0.95, 15, [&] {
    return Bench::Seconds([&] { BareHmacAndCbc(key, ciphertext); }) /
           Bench::Seconds([&] { AssetBundleCrypto::Decrypt(file, "bench"); });
  });
}
