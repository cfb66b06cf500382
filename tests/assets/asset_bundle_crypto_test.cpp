/*
 * Checks the encrypted bundle format against known files, then with damaged bytes, other contexts
 * and other root keys. The fixture sets the root key, and the damage tests each change a copy of
 * `smallest`, a file of 144 bytes: a header of 96, one block of 16 and a tag of 32. Changes that
 * the header checks let through stop at the tag, so `Retag` computes a matching one to reach the
 * checks behind it. The root key test stands outside the fixture, as it must begin with no key
 * set.
 */
#include "assets/asset_bundle_crypto.h"

#include <cstdlib>

#include "platform/base/crypto.h"
#include "support/engine_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;
using Crypto = AssetBundleCrypto;

constexpr const char* RootKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// From a separate implementation of the format.
constexpr struct {
  // The context is plain text; the plaintext and the file are hex digits.
  std::string_view context, plaintext, file;
} KnownAnswers[] = {
    {"a", "2a",
     "445241584930303101010101600000000100000000000000010000000000000010000000000000004980dcee5d44b206"
     "8df017d293bcad7c07a6c489b3540e5e1ecc67c2f8d797e7b4580f1711f432c7258a2380058861540000000000000000"
     "b9445073269cd433a2b2954627968a6132080ee01836aa965220b9da9a4bf2df31fb3aecee3cab0785378f0edd247d47"},
    {"MainAssetPackage/ui", "000102030405060708090a0b0c0d0e0f",
     "445241584930303101010101600000000100000000000000100000000000000020000000000000000db367f096b7642f"
     "da86d531d59c9526fdb1cf30d81191a2c06f7b8c318b15c1830b6502d8deaa07935b626b2cfe04de0000000000000000"
     "a54b7f2d2e1933a78c6efe01756a22359b4310e0da37277a22c9d7f58b80977848fd25f235735c0fba48708599fba8b2"
     "8315f522506e6383f3ba52ec523daf69"},
    {"资源/包",
     "686f742075706461746520686f742075706461746520686f742075706461746520686f742075706461746520686f7420"
     "75706461746520",
     "44524158493030310101010160000000010000000000000037000000000000004000000000000000ef04c2c703a90fce"
     "a6999f9c99cf8e14e5a49067fcd89bd5f1406a8898d0aab71c05b2a71bc4e678c9172a8a5417f0510000000000000000"
     "5825801482b4c45e2d5c251530312a393f8c1ad5ae45e7b7830b91ef8a00dfc45111ebe13698dd6dae8574a029f21e47"
     "d4755a0e676bfeb2297efe41019887a18033065bd2cbb4f26d036e7eb40e88cfc5cbab510d2932991b5093a9127b72fb"},
};

class BundleCrypto : public Test {
 protected:
  BundleCrypto() { Crypto::SetRootKey(FromHex(RootKey)); }

  // One byte of plaintext, in one block.
  const Bytes smallest = FromHex(KnownAnswers[0].file);
};

// Gives a changed file the tag that a holder of the root key would.
void Retag(Bytes& file) {
  // A view of the changed file itself, so the salt, the context id and the signed bytes are read
  // as they now stand. Call this after the last change.
  const ByteView view = file;
  const Bytes extracted = HmacSha256(view.subspan(Crypto::SaltOffset, 16), FromHex(RootKey));
  // Each block of key material depends on the block before it, a label, the context id in the file
  // and its own number.
  const auto expand = [&](ByteView previous, std::uint8_t number) {
    return Digest::HmacSha256(extracted)
        .Update(previous)
        .Update(AsBytes("OVRA-KEYS-V01"))
        .Update(Bytes{1, 1, 1, 0, 0, 0})
        .Update(view.subspan(Crypto::ContextIdOffset, 16))
        .Update(Bytes{number})
        .Finish();
  };
  // The tag's key is the second block; the first one is only needed to derive it. The tag covers
  // everything but its own 32 bytes.
  const Bytes tag = Digest::HmacSha256(expand(expand({}, 1), 2))
                        .Update(AsBytes("OVRA-AUTH-V1"))
                        .Update(view.first(file.size() - 32))
                        .Finish();
  std::ranges::copy(tag, file.end() - 32);
}

TEST_F(BundleCrypto, MatchesTheKnownAnswers) {
  for (const auto& [context, plaintext, file] : KnownAnswers) {
    // Comparing whole files works because encryption gives the same bytes for the same key,
    // context and plaintext.
    EXPECT_EQ(ToHex(Crypto::Encrypt(FromHex(plaintext), context)), file);
    EXPECT_EQ(ToHex(Crypto::Decrypt(FromHex(file), context)), plaintext);
  }
}

TEST_F(BundleCrypto, LargeBundlesComeBackWhole) {
  // Padding fills up to the next multiple of 16 and is never empty: 65,519 bytes become 65,520,
  // while 65,520 become 65,536. The sizes thus lie on both sides of 64 KiB, before and after
  // padding.
  for (const std::size_t size : {65'519, 65'520, 65'536, 65'537, 1'000'003}) {
    const Bytes plaintext = RandomBytes(size);
    // Compared inside `EXPECT_TRUE`, so that a failure prints the size and not a megabyte of
    // bytes.
    EXPECT_TRUE(Crypto::Decrypt(Crypto::Encrypt(plaintext, "large"), "large") == plaintext) << size;
  }
}

TEST_F(BundleCrypto, NamesTheCheckThatADamagedFileFails) {
  // Each row gives an offset, the new byte and the message. Numbers are stored lowest byte first:
  // 0x40 at offset 27 turns the plaintext length 1 into 0x40000001, which is 1073741825. A length
  // of 16 in a ciphertext of 16 leaves no padding, while 2 leaves 14, which is valid, so only the
  // tag tells. A ciphertext length of 32 calls for 96 + 32 + 32 = 160 bytes.
  const std::tuple<std::size_t, std::uint8_t, const char*> damages[] = {
      {7, '2', "Bundle encrypted file magic is invalid."},
      {8, 2, "Unsupported Bundle format version: 2"},
      {9, 200, "Unsupported Bundle cipher suite: 200"},
      {10, 0, "Unsupported encrypted payload kind: 0"},
      {11, 3, "Unsupported Bundle encryption flags: 3"},
      {13, 1, "Bundle encrypted header length is invalid."},
      {19, 0x80, "Unsupported Bundle key id: -2147483647"},
      {23, 1, "Bundle encrypted header contains unsupported fields."},
      {88, 1, "Bundle encrypted header contains unsupported fields."},
      {95, 1, "Bundle encrypted header contains unsupported fields."},
      {24, 0, "Bundle plaintext length is invalid: 0"},
      {27, 0x40, "Bundle plaintext length is invalid: 1073741825"},
      {24, 16, "Bundle encrypted padding length is invalid: 0"},
      {24, 2, "Bundle authentication failed."},
      {32, 17, "Bundle ciphertext length is invalid: 17"},
      {35, 0x80, "Bundle ciphertext length is invalid: 2147483664"},
      {32, 32, "Bundle encrypted file length mismatch. expected=160, actual=144"},
  };
  for (const auto& [offset, value, message] : damages) {
    Bytes file = smallest;
    file[offset] = value;
    EXPECT_ERROR(Crypto::Decrypt(file, "a"), InvalidDataError, message);
  }
  // One byte short of the smallest file there can be.
  EXPECT_ERROR(Crypto::Decrypt(ByteView(smallest).first(143), "a"), InvalidDataError,
               "Bundle encrypted file is truncated.");
}

TEST_F(BundleCrypto, EveryByteIsProtected) {
  for (std::size_t offset = 0; offset < smallest.size(); ++offset) {
    Bytes file = smallest;
    // Flipping a bit changes the byte whatever it was. Which check fails depends on the offset, so
    // only the type of the error is tested.
    file[offset] ^= 1;
    EXPECT_THROW(Crypto::Decrypt(file, "a"), InvalidDataError) << offset;
  }
}

TEST_F(BundleCrypto, AnAuthenticFileIsStillChecked) {
  // Offset 96 is the first byte of ciphertext. At offset 24 the flipped bit turns the length 1
  // into 3; that leaves 13 bytes of padding, which the header checks accept, so the mismatch shows
  // only after decryption.
  for (const auto& [offset, message] : {std::pair{72, "Bundle initialization vector is invalid."},
                                        {96, "Bundle decryption failed."},
                                        {24, "Bundle plaintext length mismatch. expected=3, actual=1"}}) {
    Bytes file = smallest;
    file[offset] ^= 2;
    Retag(file);
    EXPECT_ERROR(Crypto::Decrypt(file, "a"), InvalidDataError, message);
  }
}

TEST_F(BundleCrypto, AnAuthenticFileOfAnotherContextIsRefused) {
  // Contexts must match exactly: case and a trailing blank count. The file is unchanged and its
  // keys come from the context id it carries, so it passes the tag check and fails on the context
  // itself.
  for (const char* other : {"A", "a ", "MainAssetPackage/ui"}) {
    EXPECT_ERROR(Crypto::Decrypt(smallest, other), InvalidDataError, "Bundle was encrypted for another context.");
  }
  EXPECT_ERROR(Crypto::Decrypt(smallest, " "), ArgumentError, "Bundle encryption context is empty.");
}

TEST_F(BundleCrypto, RefusesToEncryptNothingOrWithoutAContext) {
  EXPECT_ERROR(Crypto::Encrypt({}, "a"), ArgumentError, "Bundle plaintext is empty.");
  EXPECT_ERROR(Crypto::Encrypt(Bytes{1}, " \t"), ArgumentError, "Bundle encryption context is empty.");
}

TEST(BundleRootKey, AMissingMalformedOrWrongKeyFailsWithoutBeingShown) {
  const Bytes file = FromHex(KnownAnswers[0].file);
  unsetenv(Crypto::RootKeyVariable);
  // A missing variable is an answer, false, whereas a malformed one throws.
  EXPECT_FALSE(Crypto::TrySetRootKeyFromEnvironment());
  EXPECT_THROW(Crypto::SetRootKey(Bytes(Crypto::RootKeyLength - 1)), ArgumentError);
  EXPECT_ERROR(Crypto::Decrypt(file, "a"), InvalidOperationError, HasSubstr("root key is not set"));

  // One is two digits short; the other has the right length but ends in a letter that is no hex
  // digit.
  for (const std::string& malformed : {std::string(62, 'f'), std::string(63, 'f') + 'g'}) {
    setenv(Crypto::RootKeyVariable, malformed.c_str(), true);
    EXPECT_ERROR(Crypto::TrySetRootKeyFromEnvironment(), FormatError,
                 AllOf(HasSubstr("64 hexadecimal digits"), Not(HasSubstr("ff"))));
  }

  // Upper-case digits are accepted as well.
  setenv(Crypto::RootKeyVariable, std::string(64, 'F').c_str(), true);
  EXPECT_TRUE(Crypto::TrySetRootKeyFromEnvironment());
  EXPECT_THROW(Crypto::SetRootKey(FromHex(RootKey)), InvalidOperationError);
  // The file was made with `RootKey`, so this failure also shows that the refused call above left
  // the key from the environment in place.
  EXPECT_ERROR(Crypto::Decrypt(file, "a"), InvalidDataError, "Bundle authentication failed.");
}

}  // namespace
}  // namespace Assets::AOTScript
