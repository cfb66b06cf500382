#pragma once

#include <chrono>

namespace Ovra {

// A moment as the device's calendar and clock show it. Any thread.
struct DateTime {
  int year = 1;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  static DateTime Now();

  // Throws ArgumentOutOfRangeError outside the years 1 to 9999 of the local calendar.
  static DateTime FromUnixTime(std::chrono::seconds sinceEpoch);
};

}  // namespace Ovra
