/*
 * Reads the system clock and turns times into numbers or text for `ToolsCSAOT`. The numeric
 * readings count from the clock's epoch, while the texts come from `DateTime` fields padded with
 * zeros. The methods share no state, and a value that can't be parsed or doesn't fit is thrown as
 * an error.
 */
#include <charconv>
#include <chrono>
#include <utility>

#include "core/tools_cs_aot.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace std::chrono;

// Admits surrounding white space and one sign.
std::int64_t ParseInteger(std::string_view text) {
  text = Trim(text);
  // "+5" loses its sign, because `from_chars` takes a minus but no plus. "+-5" keeps its plus and
  // so fails, where stripping it would let it pass as -5.
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), value);
  if (error == std::errc::invalid_argument || end != text.end()) throw FormatError("The text is not an integer.");
  if (error == std::errc::result_out_of_range) throw OverflowError("The integer does not fit in 64 bits.");
  return value;
}

}  // namespace

std::int32_t ToolsCSAOT::GetTimeStamp() {
  // Rounds where `GetMSTime` truncates: 1.6 seconds after the epoch this gives 2, while that gives
  // 1600.
  const auto stamp = round<seconds>(system_clock::now().time_since_epoch()).count();  // Ties go to the even second.
  if (!std::in_range<std::int32_t>(stamp)) throw OverflowError("The time stamp does not fit in 32 bits.");
  return static_cast<std::int32_t>(stamp);
}

std::int64_t ToolsCSAOT::GetMSTime() {
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

DateTime ToolsCSAOT::GetcurrentTime() { return DateTime::Now(); }

std::string ToolsCSAOT::GetNowTime() {
  // Read once, so that all four fields belong to the same minute.
  const DateTime now = DateTime::Now();
  return Format("{:02}-{:02} {:02}:{:02}", now.month, now.day, now.hour, now.minute);
}

std::string ToolsCSAOT::LongDateTimeToDateTimeString(std::string_view longDateTime) {
  const DateTime at = DateTime::FromUnixTime(seconds(ParseInteger(longDateTime)));
  return Format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", at.year, at.month, at.day, at.hour, at.minute, at.second);
}

}  // namespace Assets::AOTScript
