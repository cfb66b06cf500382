#include "assets/asset_bundle_crypto.h"
#include "fuzz_target.h"

using Assets::AOTScript::AssetBundleCrypto;

// No fuzzer guesses a tag. So the input is a patch, XORed over a real file: its first byte says how long the result is.
void Ovra::Fuzz::Try(ByteView input) {
  if (input.empty()) return;
  AssetBundleCrypto::SetRootKey(Bytes(AssetBundleCrypto::RootKeyLength, 7));
  static const Bytes plaintext(40, 'p');
  static const Bytes genuine = AssetBundleCrypto::Encrypt(plaintext, "fuzz");

  Bytes file = genuine;
  file.resize(input.front());
  for (std::size_t i = 0; i < file.size() && i + 1 < input.size(); ++i) file[i] ^= input[i + 1];
  Require(AssetBundleCrypto::Decrypt(file, "fuzz") == plaintext && file == genuine, "Only the genuine file decrypts.");
}
