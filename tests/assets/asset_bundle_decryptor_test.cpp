/*
 * Encrypts a small plaintext and checks that the decryptor gives it back from memory or from a
 * file, and that unusable input ends in an error of its own. A second test compares which slots of
 * two file system parameter sets the configurator fills. The root key has to be set before the
 * first encryption, since encrypting and decrypting both rest on it.
 */
#include "assets/asset_bundle_decryptor.h"

#include "assets/asset_bundle_crypto.h"
#include "assets/asset_bundle_decryption_configurator.h"
#include "support/engine_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;

TEST(AssetBundleDecryptor, TakesTheBytesOrElseTheFile) {
  AssetBundleCrypto::SetRootKey(Bytes(32, 7));
  const Bytes plaintext{1, 2, 3};
  const Bytes encrypted = AssetBundleCrypto::Encrypt(plaintext, "context");
  const Testing::TempFolder folder;
  const auto put = [&](const char* name, std::string_view content) {
    Testing::PutFile(folder.Path() / name, content);
    return (folder.Path() / name).string();
  };
  const auto decrypt = [](const DecryptionArguments& args) { return AssetBundleDecryptor().GetDecryptedData(args); };

  // The path leads nowhere, so success shows that bytes in memory win and the file is not read.
  EXPECT_EQ(decrypt({.data = encrypted, .filePath = "/no/such/file", .context = "context"}), plaintext);
  EXPECT_EQ(decrypt({.filePath = put("good", AsText(encrypted)), .context = "context"}), plaintext);
  EXPECT_ERROR(decrypt({.data = encrypted, .context = "other"}), InvalidDataError,
               "Bundle was encrypted for another context.");
  EXPECT_THROW(decrypt({.filePath = "/no/such/file"}), IoError);
  EXPECT_ERROR(decrypt({.filePath = " "}), InvalidDataError, "加密资源包缺少内存数据和本地文件路径。");
  // A file that exists but has no bytes gets its own message, while a missing file is an IoError.
  EXPECT_ERROR(decrypt({.filePath = put("empty", "")}), InvalidDataError, "加密资源包数据为空。");
  EXPECT_ERROR(decrypt({.filePath = put("plain", std::string(200, 'x')), .context = "context"}), InvalidDataError,
               "Bundle encrypted file magic is invalid.");
}

TEST(AssetBundleDecryptionConfigurator, SharesOneDecryptorAndGivesTheWebNoFallback) {
  using enum DecryptorSlot;
  FileSystemParameters local;
  FileSystemParameters web;
  AssetBundleDecryptionConfigurator::ConfigureLocal(&local);
  AssetBundleDecryptionConfigurator::ConfigureWeb(&web);
  const auto one = local.decryptors.at(AssetBundle);
  ASSERT_TRUE(one);
  EXPECT_THAT(local.decryptors,
              ElementsAre(Pair(AssetBundle, one), Pair(RawFile, one), Pair(AssetBundleFallback, one)));
  // ElementsAre compares the whole map, so this also proves that AssetBundleFallback is absent,
  // and that both sets hold the same decryptor object.
  EXPECT_THAT(web.decryptors, ElementsAre(Pair(AssetBundle, one), Pair(RawFile, one)));
  EXPECT_THROW(AssetBundleDecryptionConfigurator::ConfigureWeb(nullptr), ArgumentNullError);
}

}  // namespace
}  // namespace Assets::AOTScript
