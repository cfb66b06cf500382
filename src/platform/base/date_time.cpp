#include "platform/base/date_time.h"

#include <time.h>

#include "platform/base/error.h"

namespace Ovra {

DateTime DateTime::Now() {
  using namespace std::chrono;
  const auto now = system_clock::now().time_since_epoch();
  DateTime result = FromUnixTime(floor<seconds>(now));
  result.millisecond = static_cast<int>(floor<milliseconds>(now - floor<seconds>(now)).count());
  return result;
}

DateTime DateTime::FromUnixTime(std::chrono::seconds sinceEpoch) {
  const time_t time = sinceEpoch.count();
  tm local{};
  // The years are those of the local calendar, which the zone's offset may move across the first or the last one.
  if (!localtime_r(&time, &local) || local.tm_year < 1 - 1900 || local.tm_year > 9999 - 1900) {
    throw ArgumentOutOfRangeError("The time lies outside the years 1 to 9999.", "sinceEpoch", time);
  }
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace Ovra
