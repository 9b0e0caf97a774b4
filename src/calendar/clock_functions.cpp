// SPDX-License-Identifier: MIT
#include "calendar/clock_functions.h"

#include "base/time/date_value.h"
#include "platform/clock.h"

namespace vondrel::calendar {

// Thin calls that join the date value code to the platform clock and keep no state of their own.
void date_format(std::string_view mask, Output& out) {
  format_date(mask, current_date_value(), out);
}

void time_format(std::string_view, Output& out) {
  format_date("%hh:%ii:%ss", current_date_value(), out);
}

int32_t date_diff(std::string_view a, std::string_view b) {
  const int64_t va = parse_date("%mm/%dd/%yyyy", a);
  const int64_t vb = parse_date("%mm/%dd/%yyyy", b);
  // Readable dates are midnights, so the division between two of them is exact: 03/01/2024 less
  // 02/28/2024 gives 2.
  return static_cast<int32_t>((va - vb) / 86400);
}

void time_zone_info(Output& out) { out.append(platform::standard_time_name()); }

int32_t elapsed_milliseconds() {
  return static_cast<int32_t>(static_cast<uint32_t>(platform::boot_ms()));
}

int32_t sleep_ms(int32_t ms) {
  platform::delay(static_cast<uint32_t>(ms));
  return 0;
}

}  // namespace vondrel::calendar
