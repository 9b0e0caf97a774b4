// SPDX-License-Identifier: MIT
#include "calendar/julian_day.h"

#include <string>

#include "base/desktop/notice.h"
#include "base/text/text_primitives.h"

namespace vondrel::calendar {

namespace {

// Day-number arithmetic is signed 32-bit and wraps around, as the callers' values may be any
// integers; the sums and products are formed in 64 bits and cut back.
int32_t wrap(int64_t v) { return static_cast<int32_t>(v); }

int32_t field(std::string_view date, int32_t start, int32_t length) {
  return wrap(text::parse_integer(text::middle(date, start, length)));
}

}  // namespace

int32_t date_text_month(std::string_view date) { return field(date, 1, 2); }
int32_t date_text_day(std::string_view date) { return field(date, 4, 2); }
int32_t date_text_year(std::string_view date) { return field(date, 7, 4); }

int32_t julian_day(std::string_view date) {
  int32_t m = date_text_month(date);
  const int32_t d = date_text_day(date);
  int32_t y = date_text_year(date);
  if (y < 1583) base::notice_box("", "Date is less than 1583");
  // Count from March, so that the leap day falls at the end of the counted year.
  if (m > 2) {
    m = wrap(int64_t{m} - 3);
  } else {
    m = wrap(int64_t{m} + 9);
    y = wrap(int64_t{y} - 1);
  }
  const int32_t centuries = y / 100, years = y % 100;
  const int64_t sum = wrap(146097 * int64_t{centuries}) / 4 + wrap(1461 * int64_t{years}) / 4 +
                      wrap(153 * int64_t{m} + 2) / 5 + int64_t{d} + 1721119;
  return wrap(sum);
}

void julian_to_date(int32_t julian, Output& out) {
  const int32_t t = wrap(4 * int64_t{julian} - 6884477);
  int32_t y = wrap(100 * int64_t{t / 146097});
  const int32_t u = 4 * ((t % 146097) / 4) + 3;
  y = wrap(int64_t{y} + u / 1461);
  const int32_t v = 5 * ((u % 1461) / 4 + 1) - 3;
  const int32_t k = v / 153 + 1;
  const int32_t day = (v % 153) / 5 + 1;
  const int32_t month = k < 11 ? k + 2 : k - 10;
  mdy_text(month, day, wrap(int64_t{y} + k / 11), out);
}

void mdy_text(int32_t month, int32_t day, int32_t year, Output& out) {
  text::decimal(month, out);
  out.push_back('-');
  text::decimal(day, out);
  out.push_back('-');
  text::decimal(year, out);
}

int32_t check_date(std::string_view date) {
  Output round_trip;
  julian_to_date(julian_day(date), round_trip);
  return round_trip.view() == date ? 1 : 0;
}

}  // namespace vondrel::calendar
