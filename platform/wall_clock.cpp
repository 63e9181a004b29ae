// The calendar clock the scripts read: now plus an offset, in local time or UTC.
#include <cstdlib>
#include <ctime>

#include "platform/dx_system.h"

namespace {

platform::WallClockFn gTestWallClock = nullptr;

int64_t WallClockSeconds() {
  if (gTestWallClock) return gTestWallClock();
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

int64_t DxWallClockSeconds() { return WallClockSeconds(); }

int DxGetDateTime(int64_t offsetSeconds, int utc, DxDateTime* out) {
  if (!out) return -1;
  int64_t now = WallClockSeconds();
  // A script's offset may be anything: keep the sum inside what time_t and the calendar can hold.
  constexpr int64_t kLimit = int64_t{1} << 40;
  int64_t at = now + (offsetSeconds > kLimit ? kLimit : offsetSeconds < -kLimit ? -kLimit : offsetSeconds);
  std::time_t t = static_cast<std::time_t>(at);
  std::tm parts{};
  if ((utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts)) == nullptr) return -1;
  out->year = parts.tm_year + 1900;
  out->month = parts.tm_mon + 1;
  out->day = parts.tm_mday;
  out->hour = parts.tm_hour;
  out->minute = parts.tm_min;
  out->second = parts.tm_sec;
  out->isDst = utc ? 0 : (parts.tm_isdst > 0 ? 1 : 0);
  return 0;
}

namespace platform {

void SetWallClockForTests(WallClockFn secondsSinceEpoch) { gTestWallClock = secondsSinceEpoch; }

void SetTimeZoneForTests(const char* zone) {
  if (zone)
    setenv("TZ", zone, 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace platform
