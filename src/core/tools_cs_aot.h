#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/base/date_time.h"
#include "platform/engine/ref.h"

namespace Assets::AOTScript {

class ActionProcessor;

// The tool box of the hot-update code. Each group says which threads may call it.
class ToolsCSAOT {
 public:
  // The TCP client's dispatcher, for as long as that client exists. Main thread only.
  static Ovra::Ref<ActionProcessor> processor;

  // ---- Logging under the tag "ToolsCSAOT". Main thread only.

  // These two are silent unless `AppConst::ShowLog` is set.
  static void Log(std::string_view log);
  static void LogWarning(std::string_view log);

  static void LogError(std::string_view log);

  // ---- Time. Any thread.

  // Seconds since 1970, rounded to the nearest. Throws OverflowError from early 2038 on.
  static std::int32_t GetTimeStamp();

  // Milliseconds since 1970.
  static std::int64_t GetMSTime();

  // The local time, and the same as "MM-dd HH:mm".
  static Ovra::DateTime GetcurrentTime();
  static std::string GetNowTime();

  // Decimal seconds since 1970 as the local "yyyy-MM-dd HH:mm:ss". Throws FormatError for another text, OverflowError
  // beyond 64 bits and ArgumentOutOfRangeError outside the years 1 to 9999.
  static std::string LongDateTimeToDateTimeString(std::string_view longDateTime);

  // ---- Digests, ciphers and checksums. Any thread. Digests are lower-case hexadecimal.

  // Logs a failure and gives none.
  static std::optional<std::string> md5file(const std::string& file);

  static std::string md5Bytes(Ovra::ByteView bytes);
  static std::string EncryptWithMD5(std::string_view source);

  // The digest of the downloaded data file, or else on Android of the packaged one. Without either it is empty on an
  // iPhone and none elsewhere.
  static std::optional<std::string> GetMD5(std::string_view fileName);

  // AES in ECB mode, which shows where a text repeats itself. The key and the cipher text are Base64. Both log a
  // failure and give none.
  static std::optional<std::string> AesEncryptor_Base64(std::string_view EncryptStr, std::string_view Key);
  static std::optional<std::string> AesDecryptor_Base64(std::string_view DecryptStr, std::string_view Key);

  // The sum of the bytes, in spite of its name.
  static std::int32_t GetCRC(std::string_view body);

  // Each byte XORed with the build's mask. Its own inverse.
  static Ovra::Bytes OneByOneNegation(Ovra::ByteView buffer);

  // The 16 bytes that the build was provisioned with.
  static Ovra::Bytes GetByte();

  // ---- Numbers. Any thread.

  // Truncates toward zero and saturates. Not-a-number gives 0.
  static std::int32_t ToIntegger(float f);

  // Inverts the tens and keeps the units: 3 gives 93, 12 gives 82 and 99 gives 9.
  static std::int32_t GetOrderByOrder(std::int32_t order);

  // The angle of a segment against the horizontal, in whole degrees from 0 to 90. Not-a-number if it has no length.
  static double PosToAngle(float x1, float x2, float y1, float y2);

  // `n` in Chinese numerals.
  static std::string ParseNumbers(std::uint32_t n);

  // Whether `Id` is an 18-character resident identity number of GB 11643-1999.
  static bool CheckIDCard18(std::string_view Id);

  // ---- Text. Any thread. Comparisons are exact.

  // Drops the first and the last character, and widens each written-out `\n` to ` \r\n `. Throws
  // ArgumentOutOfRangeError if there are fewer than two characters.
  static std::string TrimEnterLine(std::string_view temp);

  // What stands in (round), {curly} or [square] brackets. A value ends at the first closing bracket and loses the
  // opening ones inside it. An empty pair gives no value.
  static std::vector<std::string> Match(std::string_view content);
  static std::vector<std::string> MatchPos(std::string_view content);
  static std::vector<std::string> MatchMid(std::string_view content);

  // `ct` with every `ct2` replaced by `ct3`. Throws ArgumentError if `ct2` is empty.
  static std::string Replace(std::string_view ct, std::string_view ct2, std::string_view ct3);

  // The parts between the separators, empty ones included, numbered from 1: slot 0 is empty. An empty separator occurs
  // nowhere.
  static std::vector<std::string> Split(std::string_view splitString, std::string_view split);

  static bool Contains(std::string_view a, std::string_view b);

 private:
  static constexpr std::string_view Tag = "ToolsCSAOT";
};

}  // namespace Assets::AOTScript
