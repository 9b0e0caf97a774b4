#include "calendar/clock_functions.h"

#include <ctime>
#include <mutex>

#include "base/date_value.h"
#include "platform/clock.h"

namespace vondrel::calendar {

void date_format(std::string_view mask, Output& out) {
  format_date(mask, current_date_value(), out);
}

void time_format(std::string_view, Output& out) {
  format_date("%hh:%ii:%ss", current_date_value(), out);
}

int32_t date_diff(std::string_view a, std::string_view b) {
  const int64_t va = parse_date("%mm/%dd/%yyyy", a);
  const int64_t vb = parse_date("%mm/%dd/%yyyy", b);
  return static_cast<int32_t>((va - vb) / 86400);
}

namespace {
// tzset, and mktime, which runs it too, reread TZ and the zone files and replace the C library's
// copy of TZ: one caller at a time.
std::mutex g_tzset_lock;
}  // namespace

void time_zone_info(Output& out) {
  std::lock_guard lock(g_tzset_lock);
  tzset();
  // A zone has daylight saving time this year when midwinter and midsummer have different
  // offsets from UTC (whichever hemisphere it lies in).
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  if (!localtime_r(&now, &today)) return;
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
    if (at == static_cast<std::time_t>(-1) || !localtime_r(&at, &local)) return;
    offsets[i] = local.tm_gmtoff;
    if (local.tm_isdst == 0 && !standard_name) standard_name = local.tm_zone;
  }
  if (offsets[0] != offsets[1] && standard_name) out.append(standard_name);
}

int32_t elapsed_milliseconds() {
  return static_cast<int32_t>(static_cast<uint32_t>(platform::boot_ms()));
}

int32_t sleep_ms(int32_t ms) {
  platform::delay(static_cast<uint32_t>(ms));
  return 0;
}

}  // namespace vondrel::calendar
