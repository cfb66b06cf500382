#include <numeric>

#include "core/app_const.h"
#include "core/build_settings.h"
#include "core/game_log.h"
#include "core/tools_cs_aot.h"
#include "platform/base/crypto.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/engine/application.h"

namespace Assets::AOTScript {

using namespace Ovra;
using Logging::GameLog;

std::optional<std::string> ToolsCSAOT::md5file(const std::string& file) {
  constexpr std::size_t PieceSize = 64 * 1024;
  try {
    File input(file, File::Mode::Read);
    Digest digest = Digest::Md5();
    Bytes piece(PieceSize);
    while (const std::size_t count = input.Read(piece)) digest.Update(ByteView(piece).first(count));
    return ToHex(digest.Finish());
  } catch (const std::exception& error) {
    LogError(Format("md5file() fail, error:{}", error.what()));
    return std::nullopt;
  }
}

std::string ToolsCSAOT::md5Bytes(ByteView bytes) {
  try {
    return ToHex(Md5(bytes));
  } catch (const std::exception& error) {
    throw Error(error.what(), std::current_exception());
  }
}

std::string ToolsCSAOT::EncryptWithMD5(std::string_view source) { return ToHex(Md5(AsBytes(source))); }

std::optional<std::string> ToolsCSAOT::GetMD5(std::string_view fileName) {
  // No separator after the folder: that is where the stored files are.
  const std::string downloaded = Format("{}data/{}", AppConst::persistentDataPath(), fileName);
  if (FileExists(downloaded)) return md5file(downloaded);

  const HostSettings host = Application::Settings();
  if (host.platform == Platform::IPhone) return "";
  if (host.platform != Platform::Android) return std::nullopt;
  auto digest = md5file(Format("{}!assets/StreamingAssets/data/{}", host.dataPath, fileName));
  GameLog::Log(Tag, digest.value_or(""));
  return digest;
}

std::optional<std::string> ToolsCSAOT::AesEncryptor_Base64(std::string_view EncryptStr, std::string_view Key) {
  try {
    const Bytes key = FromBase64(Key);
    return ToBase64(Aes::Ecb(key).Encrypt(AsBytes(EncryptStr)));
  } catch (const std::exception& error) {
    LogError(Format("AESEN转换错误:{}", error.what()));
    return std::nullopt;
  }
}

std::optional<std::string> ToolsCSAOT::AesDecryptor_Base64(std::string_view DecryptStr, std::string_view Key) {
  try {
    const Bytes key = FromBase64(Key);
    const Bytes plain = Aes::Ecb(key).Decrypt(FromBase64(DecryptStr));
    return ToValidUtf8(AsText(plain));
  } catch (const std::exception& error) {
    LogError(Format("AESDE转换错误:{}", error.what()));
    return std::nullopt;
  }
}

std::int32_t ToolsCSAOT::GetCRC(std::string_view body) {
  const ByteView bytes = AsBytes(body);
  return static_cast<std::int32_t>(std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0}));  // Unsigned wraps.
}

Bytes ToolsCSAOT::OneByOneNegation(ByteView buffer) {
  Bytes negated = ToBytes(buffer);
  for (std::uint8_t& byte : negated) byte ^= BuildSettings::NegationMask;
  return negated;
}

Bytes ToolsCSAOT::GetByte() {
  LogError(std::to_string(BuildSettings::ProvisionedBytes.size() / 2));
  Bytes bytes = FromHex(BuildSettings::ProvisionedBytes);
  LogError(std::to_string(bytes.size()));
  return bytes;
}

}  // namespace Assets::AOTScript
