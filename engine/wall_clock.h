#pragma once
// The wall clock every date of the game is read from. Normally the system clock; once set (the
// console's "clock" command, tests), it starts at the given UTC instant and runs on with the
// engine's real time, so a virtual clock that is stepped also moves the date.
#include <cstdint>
#include <ctime>

namespace eng {

class WallClock {
 public:
  // Microseconds since 1970-01-01 00:00 UTC.
  static int64_t NowUnixMicros();
  static int64_t NowUnixSeconds();
  // The local calendar time of NowUnixSeconds() through the process time zone (TZ).
  static std::tm LocalNow();

  // From now on the clock reads `unixMicros`, advancing with Engine real time.
  static void Set(int64_t unixMicros);
  // Back to the system clock.
  static void Clear();
  static bool IsSet();

  // "2026-12-24T23:59:30Z" (also with fractional seconds or "+09:00" style offsets) to
  // microseconds since 1970; false for anything else or a date outside years 1970 ... 9999.
  static bool ParseIso8601(const char* text, int64_t& unixMicros);

  // Days from 1970-01-01 to the civil date year-month-day (proleptic Gregorian calendar; month
  // 1 ... 12), negative before 1970.
  static int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
};

}  // namespace eng
