// SPDX-License-Identifier: MIT
// The date value: seconds from 1970-01-01 00:00:00 to a wall-clock date and time, with no time
// zone; valid from 0 to 2147471999 (2038-01-18 23:59:59), -1 for an invalid date.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/call/output.h"

namespace vondrel::calendar {

struct DateFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int weekday = 0;  // 0 = Sunday
};

// The date value of the given fields, or -1 when they are out of range.
int32_t date_value(int year, int month, int day, int hour, int minute, int second);

// The date value of the local wall-clock time now (-1 after 2038-01-18).
int32_t current_date_value();

// The fields of a date value; every field is 0 for a negative value.
DateFields date_fields(int32_t value);

// Appends the value formatted with a date mask (%yyyy %yy %mm %dd %hh %ii %ss, any case); the
// mask may be text of `out` itself. Any field of a negative value shows as zeros.
void format_date(std::string_view mask, int32_t value, Output& out);

// Reads text with a date mask; -1 when the text does not fit the mask.
int32_t parse_date(std::string_view mask, std::string_view text);

}  // namespace vondrel::calendar
