// SPDX-License-Identifier: MIT
#include "base/time/date_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace vondrel::calendar {
namespace {

// Checks the conversion between calendar fields and seconds since 1970 in an int32_t, the
// formatting and parsing by mask, and the reading of the current time. The value -1 stands for no
// date throughout: bad fields and unparsable texts give it, and it formats as zeros. Most cases
// use 1262304000, the start of 2010-01-01. This helper formats into a fresh Output and returns a
// copy, since the view would not outlive it. The last test changes the time zone of the whole
// process and puts it back.
std::string formatted(std::string_view mask, int32_t value) {
  Output out;
  format_date(mask, value, out);
  return std::string(out.view());
}

TEST(DateValue, FromFields) {
  struct Case {
    int y, mo, d, h, mi, s;
    int32_t value;
  };
  // The range ends with the last whole day that fits: 24855 * 86400 - 1 = 2147471999 is 2038-01-18
  // 23:59:59. The first hours of January 19 would still fit an int32_t, but that day is refused as
  // a whole.
  const Case cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {2010, 1, 1, 0, 0, 0, 1262304000},
      {2038, 1, 18, 23, 59, 59, 2147471999},
      {2000, 2, 29, 0, 0, 0, 951782400},
      {2024, 12, 31, 12, 30, 15, 1735648215},
      {2038, 1, 19, 0, 0, 0, -1},
      {2038, 2, 1, 0, 0, 0, -1},
      {1969, 12, 31, 23, 59, 59, -1},
      {2010, 2, 29, 0, 0, 0, -1},
      {2000, 2, 30, 0, 0, 0, -1},
      {2010, 4, 31, 0, 0, 0, -1},
      {2010, 1, 1, 24, 0, 0, -1},
      {2010, 1, 1, 0, 60, 0, -1},
      {2010, 1, 1, 0, 0, -1, -1},
      {2010, 13, 1, 0, 0, 0, -1},
      {2010, 0, 1, 0, 0, 0, -1},
      {2010, 1, 0, 0, 0, 0, -1},
      {2010, 1, 32, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(date_value(c.y, c.mo, c.d, c.h, c.mi, c.s), c.value)
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
  }
}

TEST(DateValue, FieldsRoundTripEveryDay) {
  // Every day of the range, at a time of day that moves with the day, taken apart and rebuilt.
  int expected_weekday = 4;  // 1970-01-01 was a Thursday
  // Day 24854 is 2038-01-18, the last day of the range.
  for (int32_t days = 0; days <= 24854; ++days) {
    // The time of day shifts by 7919 seconds a day, so day 1 is taken at 02:11:59. The largest
    // product, 24854 * 7919, stays well within an int32_t.
    const int32_t value = days * 86400 + (days * 7919) % 86400;
    const DateFields f = date_fields(value);
    ASSERT_EQ(f.weekday, expected_weekday) << value;
    ASSERT_EQ(date_value(f.year, f.month, f.day, f.hour, f.minute, f.second), value);
    expected_weekday = (expected_weekday + 1) % 7;
  }
  // Here -1 is not the second before 1970 but no date, and its fields come out as zeros.
  const DateFields none = date_fields(-1);
  EXPECT_EQ(
      none.year + none.month + none.day + none.hour + none.minute + none.second + none.weekday, 0);
}

TEST(DateValue, Format) {
  struct Case {
    const char* mask;
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {"%dd.%mm.%yyyy", 1262304000, "01.01.2010"},
      {"%yy", 1262304000, "10"},
      {"%Yyyy/%YY/%mM", 1262304000, "2010/10/01"},
      {"%yyy", 1262304000, "10y"},
      {"%x%", 1262304000, "%x%"},
      {"100%", 1262304000, "100%"},
      {"%%dd", 1262304000, "%01"},
      {"%HH:%Ii:%sS", 2147471999, "23:59:59"},
      {"%yyyy-%mm-%dd %hh:%ii:%ss", -1, "0000-00-00 00:00:00"},
      {"", 0, ""},
  };
  // The longer year field wins, so "%yyyy" gives 2010, while "%yyy" is read as "%yy" and a plain
  // y, giving "10y". A percent sign that starts no known field is copied: in "%%dd" the first one
  // stays and "%dd" becomes 01.
  for (const Case& c : cases) EXPECT_EQ(formatted(c.mask, c.value), c.text) << c.mask;
}

TEST(DateValue, FormatHasNoLengthLimit) {
  std::string mask, expected;
  // The result is 3000 * 6 = 18000 characters, which must land behind the text already in the
  // output.
  for (int i = 0; i < 3000; ++i) mask += "[%yyyy]", expected += "[2010]";
  Output out;
  out.append("kept");
  format_date(mask, 1262304000, out);
  EXPECT_EQ(out.view(), "kept" + expected);
}

TEST(DateValue, FormatReadsAMaskFromItsOwnOutput) {
  Output out;
  out.append("%dd.%mm.%yyyy ");
  // The mask is a view into the very buffer being appended to, so it must still be read correctly
  // when growth moves that buffer. A length n becomes 2n - 3, as the one mask at the front shrinks
  // by three in the copy: 14, 25, 47 and at last 45059.
  for (int i = 0; i < 12; ++i) format_date(out.view(), 1262304000, out);  // grows past 4096
  std::string expected = "%dd.%mm.%yyyy ";
  for (int i = 0; i < 12; ++i) {
    std::string next = expected;
    // Builds the same doubling with plain string replacement, 13 being the length of the mask
    // without its space.
    for (std::size_t at; (at = next.find("%dd.%mm.%yyyy")) != std::string::npos;)
      next.replace(at, 13, "01.01.2010");
    expected += next;
  }
  EXPECT_EQ(out.view(), expected);
}

TEST(DateValue, Parse) {
  const int32_t jan2 = date_value(2010, 1, 2, 0, 0, 0);
  struct Case {
    const char* mask;
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"%mm/%dd/%yyyy", "1/2/2010", jan2},
      {"%mm/%dd/%yyyy", "01/02/2010", jan2},
      {"%mm/%dd/%yyyy", "01/02/2010 junk", jan2},
      {"%mm/%dd/%yyyy", "01-02-2010", -1},
      {"%mm/%dd/%yyyy", "01/02/", -1},
      {"%mm/%dd/%yyyy", "01/02", -1},
      {"%mm/%dd/%yyyy", "", 0},
      {"", "01/02/2010", 0},
      {"%yy", "69", -1},
      {"%yy", "70", 0},
      {"%YY%mm", "1002", date_value(2010, 2, 1, 0, 0, 0)},
      {"%yyyy%mm%dd%hh%ii%ss", "20380118235959", 2147471999},
      {"%dd.%mm.%yyyy %hh:%ii", "31.12.1999 23:05", date_value(1999, 12, 31, 23, 5, 0)},
      {"%mm/%dd/%yyyy", "02/30/2010", -1},
      {"%q%yyyy", "x2010", date_value(2010, 1, 1, 0, 0, 0)},
      {"%q", "", 0},
      {"a%", "ab", 0},
  };
  // Fields the mask lacks default to the first month, first day and midnight, so "%YY%mm" on
  // "1002" is 2010-02-01. Text left over after the mask is ignored, but text that ends before the
  // mask does gives -1, unless it is empty, which gives 0. Two-digit years from 70 count from
  // 1900: "70" gives 0, the start of 1970.
  for (const Case& c : cases)
    EXPECT_EQ(parse_date(c.mask, c.text), c.value) << c.mask << " / " << c.text;
}

TEST(DateValue, CurrentIsLocalWallClock) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
    setenv("TZ", zone, 1);
    // localtime_r need not look at TZ again by itself, so the new zone is loaded first.
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int32_t expected = date_value(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                        local.tm_hour, local.tm_min, local.tm_sec);
    const int32_t value = current_date_value();
    // The expected value was taken earlier, so the clock may have moved on by now; up to two
    // seconds are allowed.
    EXPECT_GE(value, expected) << zone;
    EXPECT_LE(value, expected + 2) << zone;
  }
  // An unset TZ is removed again rather than set to an empty text, which is a setting of its own.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace vondrel::calendar
