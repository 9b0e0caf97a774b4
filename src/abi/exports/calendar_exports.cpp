// SPDX-License-Identifier: MIT
#include "abi/call.h"
#include "calendar/clock_functions.h"
#include "calendar/julian_day.h"
#include "vondrel.h"

using namespace vondrel;

// Exports the calendar family: numbers go out through value_call, texts through text_call, which
// writes them into the calling thread's result area. A date text made by one call can go straight
// into a number call, as in Date2Year(Julian2Date(n)), because value_call does not rewind that
// area. A null date arrives as the empty text.
VONDREL_API int32_t Date2Day(const char* date) {
  return abi::value_call(calendar::date_text_day, date);
}
VONDREL_API int32_t Date2Month(const char* date) {
  return abi::value_call(calendar::date_text_month, date);
}
VONDREL_API int32_t Date2Year(const char* date) {
  return abi::value_call(calendar::date_text_year, date);
}
VONDREL_API int32_t Date2Julian(const char* date) {
  return abi::value_call(calendar::julian_day, date);
}
VONDREL_API const char* Julian2Date(int32_t julian) {
  return abi::text_call(calendar::julian_to_date, julian);
}
VONDREL_API const char* MDY2Date(int32_t month, int32_t day, int32_t year) {
  return abi::text_call(calendar::mdy_text, month, day, year);
}
VONDREL_API int32_t CheckDate(const char* date) {
  return abi::value_call(calendar::check_date, date);
}
VONDREL_API const char* DateFormat(const char* mask) {
  return abi::text_call(calendar::date_format, mask);
}
// The argument is still handed to the family, and text_call first copies it if it points into the
// result area.
VONDREL_API const char* TimeFormat(const char* ignored) {
  return abi::text_call(calendar::time_format, ignored);
}
// Both dates are read in place, so two Julian2Date results cannot be passed together: the second
// call overwrites the first. The caller has to copy one of them beforehand.
VONDREL_API int32_t DateDiff(const char* date_a, const char* date_b) {
  return abi::value_call(calendar::date_diff, date_a, date_b);
}
VONDREL_API const char* TimeZoneInfo(void) { return abi::text_call(calendar::time_zone_info); }
VONDREL_API int32_t GetElapsedMilliSeconds(void) {
  return abi::value_call(calendar::elapsed_milliseconds);
}
VONDREL_API int32_t Sleep(int32_t milliseconds) {
  return abi::value_call(calendar::sleep_ms, milliseconds);
}

#define VONDREL_SECOND_NAMES_OF_calendar ~, VONDREL_SECOND_NAME
#include "abi/second_names.inc"
