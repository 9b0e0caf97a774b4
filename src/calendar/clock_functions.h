// SPDX-License-Identifier: MIT
// The calendar exports that read the clock: formatted current dates, day differences, the
// time zone's name, the tick count and sleeping.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/call/output.h"

namespace vondrel::calendar {

// The current date value formatted with a date mask.
void date_format(std::string_view mask, Output& out);

// The current time of day as hh:ii:ss; the argument is not used.
void time_format(std::string_view ignored, Output& out);

// Whole days from date b to date a, both read as month/day/year; an unreadable date counts as
// the date value -1.
int32_t date_diff(std::string_view a, std::string_view b);

// The standard-time name of the local zone when the zone has daylight saving time this year,
// else the empty text.
void time_zone_info(Output& out);

// Milliseconds since boot, suspended time included, wrapping around at 32 bits.
int32_t elapsed_milliseconds();

// Waits the given milliseconds (read as an unsigned count) and returns 0.
int32_t sleep_ms(int32_t ms);

}  // namespace vondrel::calendar
