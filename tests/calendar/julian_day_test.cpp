// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vondrel.h"

namespace {

// The notice for years before 1583 must not wait for a click on a desktop the tests may find.
class JulianDay : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
};

TEST_F(JulianDay, ReadsFieldsAtFixedPlaces) {
  struct Case {
    const char* text;
    int32_t month, day, year;
  };
  const Case cases[] = {
      {"12/25/2010", 12, 25, 2010},
      {"12-25-2010", 12, 25, 2010},
      {"12.25.2010 and more", 12, 25, 2010},
      {"1/5/2010", 1, 0, 10},    // the fields are read at their places, whatever lies there
      {" 3- 7-  99", 3, 7, 99},  // blanks before a field's digits are allowed
      {"-1/-2/-300", -1, -2, -300},
      {"ab/cd/efgh", 0, 0, 0},
      {"12", 12, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Date2Month(c.text), c.month) << c.text;
    EXPECT_EQ(Date2Day(c.text), c.day) << c.text;
    EXPECT_EQ(Date2Year(c.text), c.year) << c.text;
  }
  EXPECT_EQ(Date2Month(nullptr), 0);
}

TEST_F(JulianDay, DayNumbers) {
  struct Case {
    const char* text;
    int32_t julian;
  };
  const Case cases[] = {
      {"01-01-2000", 2451545}, {"12-25-2010", 2455556},
      {"10-15-1582", 2299161}, {"12-31-9999", 5373484},
      {"01-01-1970", 2440588}, {"02-29-2000", 2451604},
      {"03-01-1900", 2415080}, {"02-28-1900", 2415079},
      {"02-30-2010", 2455258},  // rolls over to 2 March
      {"13-01-2010", 2455563},  // rolls over to 1 January 2011
  };
  for (const Case& c : cases) EXPECT_EQ(Date2Julian(c.text), c.julian) << c.text;
  EXPECT_EQ(Date2Julian("02-30-2010"), Date2Julian("03-02-2010"));
  EXPECT_EQ(Date2Julian("13-01-2010"), Date2Julian("01-01-2011"));
}

TEST_F(JulianDay, DatesOfDayNumbers) {
  struct Case {
    int32_t julian;
    const char* text;
  };
  const Case cases[] = {
      {2451545, "1-1-2000"},  {2440588, "1-1-1970"},   {2299161, "10-15-1582"},
      {2451604, "2-29-2000"}, {5373484, "12-31-9999"}, {1721120, "3-1-0"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Julian2Date(c.julian), c.text) << c.julian;
  // Any day number gives some text: the arithmetic wraps instead of overflowing.
  for (int32_t j : {INT32_MIN, -1, 0, INT32_MAX}) EXPECT_NE(Julian2Date(j), nullptr);
}

TEST_F(JulianDay, ConversionsAreInversesFromYearZero) {
  for (int32_t j = 1721120; j < 5373485; j += 997) {
    const std::string text = Julian2Date(j);
    // Write the text back in the fixed-place form the reader expects.
    int m = 0, d = 0, y = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%d-%d-%d", &m, &d, &y), 3);
    char fixed[16];
    std::snprintf(fixed, sizeof fixed, "%02d-%02d-%04d", m, d, y);
    ASSERT_EQ(Date2Julian(fixed), j) << fixed;
  }
}

TEST_F(JulianDay, MonthDayYearText) {
  EXPECT_STREQ(MDY2Date(7, 4, 1776), "7-4-1776");
  EXPECT_STREQ(MDY2Date(1, -26, 0), "1--26-0");
  EXPECT_STREQ(MDY2Date(INT32_MIN, 0, INT32_MAX), "-2147483648-0-2147483647");
}

TEST_F(JulianDay, CheckDate) {
  struct Case {
    const char* text;
    int32_t result;
  };
  const Case cases[] = {
      {"12-25-2010", 1}, {"12-25-1200", 1}, {"10-10-2010", 1},  {"01-05-2010", 0},
      {"12/25/2010", 0}, {"02-30-2010", 0}, {"12-25-2010 ", 0}, {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckDate(c.text), c.result) << c.text;
}

}  // namespace
