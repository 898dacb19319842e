/*
 * Gives the time from the system clock or, after Set, from an anchor: a base wall time plus the
 * engine real time passed since. NowUnixSeconds and LocalNow both derive from NowUnixMicros, so
 * they follow the override too. ParseIso8601 turns a date text into the same microseconds,
 * counting its days with DaysFromCivil.
 */
#include "engine/wall_clock.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"

namespace eng {
namespace {
struct Override {
  bool set = false;
  int64_t baseMicros = 0;  // the wall time at the anchor
  double anchorReal = 0;   // Engine real time when it was set
  double lastReal = 0;     // the real time of the last reading
};
Override& State() {
  static Override state;
  return state;
}

double EngineRealTime() { return Engine::Exists() ? Engine::Get().RealTime() : 0.0; }

int64_t SystemMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Stops at the first character that is not a digit, the terminating zero included, so a short text
// is not read past its end.
bool Digits(const char*& p, int count, int& out) {
  out = 0;
  for (int i = 0; i < count; ++i, ++p) {
    if (*p < '0' || *p > '9') return false;
    out = out * 10 + (*p - '0');
  }
  return true;
}

bool Expect(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}
}  // namespace

int64_t WallClock::NowUnixMicros() {
  Override& s = State();
  if (!s.set) return SystemMicros();
  double real = EngineRealTime();
  // With a base of 1000 s, anchor 10 and last reading 25, a restart at 0 moves the base to 1015 s
  // and the anchor to 0.
  if (real < s.lastReal) {
    // A new engine started its real time again from zero: go on from the last reading.
    s.baseMicros += static_cast<int64_t>((s.lastReal - s.anchorReal) * 1e6);
    s.anchorReal = real;
  }
  s.lastReal = real;
  return s.baseMicros + static_cast<int64_t>((real - s.anchorReal) * 1e6);
}

int64_t WallClock::NowUnixSeconds() {
  int64_t micros = NowUnixMicros();
  int64_t seconds = micros / 1'000'000;
  // Division truncates toward zero, so times before 1970 need rounding down: -1 microsecond
  // belongs to second -1, not 0.
  if (micros % 1'000'000 < 0) --seconds;
  return seconds;
}

std::tm WallClock::LocalNow() {
  std::time_t now = static_cast<std::time_t>(NowUnixSeconds());
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void WallClock::Set(int64_t unixMicros) {
  Override& s = State();
  s.set = true;
  s.baseMicros = unixMicros;
  s.anchorReal = EngineRealTime();
  s.lastReal = s.anchorReal;
}

void WallClock::Clear() { State() = Override{}; }

bool WallClock::IsSet() { return State().set; }

bool WallClock::ParseIso8601(const char* text, int64_t& unixMicros) {
  if (!text) return false;
  const char* p = text;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(p, 4, year) || !Expect(p, '-') || !Digits(p, 2, month) || !Expect(p, '-') || !Digits(p, 2, day))
    return false;
  if (*p != 'T' && *p != 't' && *p != ' ') return false;
  ++p;
  if (!Digits(p, 2, hour) || !Expect(p, ':') || !Digits(p, 2, minute) || !Expect(p, ':') || !Digits(p, 2, second))
    return false;
  int64_t fraction = 0;
  if (*p == '.') {
    ++p;
    int64_t scale = 100'000;
    if (*p < '0' || *p > '9') return false;
    // The digits .25 give 200000 + 50000 microseconds. From the seventh digit on scale is 0, so
    // finer digits are accepted but dropped.
    for (; *p >= '0' && *p <= '9'; ++p) {
      fraction += (*p - '0') * scale;
      scale /= 10;
    }
  }
  int offsetSeconds = 0;
  if (*p == 'Z' || *p == 'z') {
    ++p;
  } else if (*p == '+' || *p == '-') {
    const int sign = *p == '-' ? -1 : 1;
    ++p;
    int oh = 0, om = 0;
    if (!Digits(p, 2, oh) || !Expect(p, ':') || !Digits(p, 2, om) || oh > 23 || om > 59) return false;
    offsetSeconds = sign * (oh * 3600 + om * 60);
  } else {
    return false;  // a time without its zone would be read differently on every machine
  }
  if (*p != '\0') return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  // Second 60 is accepted for leap seconds and counts as the first second of the next minute.
  if (hour > 23 || minute > 59 || second > 60) return false;
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is subtracted to reach UTC: 09:00 at +09:00 is 00:00.
  const int64_t seconds = days * 86'400 + hour * 3600 + minute * 60 + second - offsetSeconds;
  unixMicros = seconds * 1'000'000 + fraction;
  return true;
}

int64_t WallClock::DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before. For 1970-01-01 this gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 *
  // 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace eng
