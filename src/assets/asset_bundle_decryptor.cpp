/*
 * Turns an encrypted bundle, from memory or disk, into its plaintext, and throws rather than
 * return an empty result.
 */
#include "assets/asset_bundle_decryptor.h"

#include "assets/asset_bundle_crypto.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace Assets::AOTScript {

using namespace Ovra;

Bytes AssetBundleDecryptor::GetDecryptedData(const DecryptionArguments& args) const {
  if (!args.data && IsBlank(args.filePath)) throw InvalidDataError("加密资源包缺少内存数据和本地文件路径。");
  // `encryptedData` may view this buffer, so it must live until decryption ends. Data that is
  // present but empty fails below, without falling back to the path.
  const Bytes file = args.data ? Bytes() : ReadFile(args.filePath);
  const ByteView encryptedData = args.data.value_or(file);
  if (encryptedData.empty()) throw InvalidDataError("加密资源包数据为空。");

  Bytes plaintext = AssetBundleCrypto::Decrypt(encryptedData, args.context);
  if (plaintext.empty()) throw InvalidDataError("资源包解密结果为空。");
  return plaintext;
}

}  // namespace Assets::AOTScript
