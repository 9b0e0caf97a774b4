// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <cerrno>
#include <ctime>
#include <mutex>

namespace vondrel::platform {

namespace {

int64_t clock_ms(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

void delay(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A relative sleep resumed with the remaining time after each signal.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

int64_t monotonic_ms() { return clock_ms(CLOCK_MONOTONIC); }

int64_t coarse_monotonic_ms() { return clock_ms(CLOCK_MONOTONIC_COARSE); }

int64_t boot_ms() { return clock_ms(CLOCK_BOOTTIME); }

int64_t unix_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

std::optional<LocalTime> local_time(int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  LocalTime fields;
  fields.year = local.tm_year + 1900;
  fields.month = local.tm_mon + 1;
  fields.day = local.tm_mday;
  fields.hour = local.tm_hour;
  fields.minute = local.tm_min;
  fields.second = local.tm_sec;
  fields.weekday = local.tm_wday;
  fields.utc_offset = local.tm_gmtoff;
  return fields;
}

namespace {
// tzset, and mktime, which runs it too, reread TZ and the zone files and replace the C library's
// copy of TZ: one caller at a time.
std::mutex g_tzset_lock;
}  // namespace

std::string standard_time_name() {
  std::lock_guard lock(g_tzset_lock);
  tzset();
  // A zone has daylight saving time this year when midwinter and midsummer have different
  // offsets from UTC (whichever hemisphere it lies in).
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  if (!localtime_r(&now, &today)) return {};
  long offsets[2] = {0, 0};
  // The standard time's name from the probe outside daylight saving time: the tm_zone of a
  // localtime_r result stays valid, where tzname may be rewritten by another thread's tzset.
  const char* standard_name = nullptr;
  for (int i = 0; i < 2; ++i) {
    std::tm probe{};
    probe.tm_year = today.tm_year;
    probe.tm_mon = i == 0 ? 0 : 6;
    probe.tm_mday = 1;
    probe.tm_hour = 12;
    probe.tm_isdst = -1;
    std::time_t at = std::mktime(&probe);
    std::tm local{};
    if (at == static_cast<std::time_t>(-1) || !localtime_r(&at, &local)) return {};
    offsets[i] = local.tm_gmtoff;
    if (local.tm_isdst == 0 && !standard_name) standard_name = local.tm_zone;
  }
  if (offsets[0] != offsets[1] && standard_name) return standard_name;
  return {};
}

}  // namespace vondrel::platform
