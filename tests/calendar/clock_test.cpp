// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/time/date_value.h"
#include "vondrel.h"

namespace {

// Sets TZ for one test and restores the previous zone after it.
class ZoneScope {
 public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv. tzset
  // then makes the C library take up the new zone, since localtime_r is not required to read TZ
  // itself.
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Without the second tzset the C library could go on using the test's zone after TZ is restored.
  ~ZoneScope() {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  // Tells an unset TZ from an empty one, which saved_ alone cannot: unset means the system's
  // default zone, so it must be unset again and not set to "".
  bool had_ = false;
};

TEST(Clock, DateFormatShowsTheLocalWallClock) {
  for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
    ZoneScope scope(zone);
    // Read the local clock around the call, so that a change of second in between is seen.
    char before[32], after[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    std::strftime(before, sizeof before, "%Y-%m-%d %H:%M:%S", localtime_r(&now, &local));
    const std::string shown = DateFormat("%yyyy-%mm-%dd %hh:%ii:%ss");
    now = std::time(nullptr);
    std::strftime(after, sizeof after, "%Y-%m-%d %H:%M:%S", localtime_r(&now, &local));
    // If the second changes during the call, the text equals one of the two readings, so either is
    // accepted.
    EXPECT_TRUE(shown == before || shown == after) << zone << ": " << shown;
  }
  EXPECT_STREQ(DateFormat(""), "");
  EXPECT_STREQ(DateFormat(nullptr), "");
}

// The argument may lie in the memory the result is written to, so the mask must be read before it
// is overwritten. Both masks come back unchanged, since neither holds a known field, and a damaged
// byte would show up in the comparison.
TEST(Clock, DateFormatReadsAMaskFromThePreviousResult) {
  const char* mask = MDY2Date(1, 2, 3);  // "1-2-3" lies in the result area
  EXPECT_STREQ(DateFormat(mask), "1-2-3");
  const char* percent = DateFormat("%x");
  EXPECT_STREQ(DateFormat(percent), "%x");
}

bool is_time_of_day(std::string_view t) {
  auto digit = [&](std::size_t i, char top) { return t[i] >= '0' && t[i] <= top; };
  // The size is tested first, so the indexes up to 7 are read only in a text of eight characters.
  return t.size() == 8 && digit(0, '2') && digit(1, '9') && t[2] == ':' && digit(3, '5') &&
         digit(4, '9') && t[5] == ':' && digit(6, '5') && digit(7, '9');
}

TEST(Clock, TimeFormatIgnoresItsArgument) {
  // The cast gives the null the same type as the other items; a bare nullptr would leave the list
  // without a common type.
  for (const char* arg : {"", "%yyyy", "anything at all", static_cast<const char*>(nullptr)}) {
    EXPECT_TRUE(is_time_of_day(TimeFormat(arg))) << (arg ? arg : "null");
  }
}

// The result is the first date minus the second in days. In seconds, 01/02/1970 is 86400, so
// against -1 the difference is 86401, one whole day. The reverse gives -1, so the division cuts
// toward zero; rounding down would give -2.
TEST(Clock, DateDiff) {
  struct Case {
    const char *a, *b;
    int32_t days;
  };
  const Case cases[] = {
      {"01/01/2010", "01/01/2009", 365},
      {"01/01/2009", "01/01/2010", -365},
      {"01/02/2010", "01/01/2010", 1},
      {"03/01/2000", "02/28/2000", 2},
      {"7/4/2020", "7/4/2020", 0},
      {"01/18/2038", "01/01/1970", 24854},
      // An unreadable date counts as the value -1, so it sits a second before 1970.
      {"01/02/1970", "junk", 1},
      {"junk", "01/02/1970", -1},
      {"junk", "junk", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DateDiff(c.a, c.b), c.days) << c.a << " - " << c.b;
}

// The name is that of standard time, whatever the season: Sydney gives "AEST" in its summer too.
// Zones without daylight saving time give an empty text.
TEST(Clock, TimeZoneInfoNamesZonesWithDaylightSavingTime) {
  struct Case {
    const char* zone;
    const char* name;
  };
  const Case cases[] = {
      {"Europe/Berlin", "CET"},     {"America/New_York", "EST"},
      {"Australia/Sydney", "AEST"},  // summer time in January
      {"Asia/Tokyo", ""},           {"UTC", ""},
  };
  for (const Case& c : cases) {
    ZoneScope scope(c.zone);
    EXPECT_STREQ(TimeZoneInfo(), c.name) << c.zone;
  }
}

// The last two fields are the weekday, counted from Sunday as 0, and the offset from UTC in
// seconds, negative west of it. 1609459199 is the last second of 2020 in UTC; five hours earlier,
// New York shows 18:59:59 on Thursday, weekday 4.
TEST(Clock, LocalTimeOfAMomentInItsZone) {
  struct Case {
    const char* zone;
    int64_t seconds;
    vondrel::platform::LocalTime local;
  };
  const Case cases[] = {
      {"UTC", 0, {1970, 1, 1, 0, 0, 0, 4, 0}},
      {"Asia/Tokyo", 0, {1970, 1, 1, 9, 0, 0, 4, 9 * 3600}},
      // 2021-07-04 12:30:45 UTC, in daylight saving time in New York.
      {"America/New_York", 1625401845, {2021, 7, 4, 8, 30, 45, 0, -4 * 3600}},
      {"America/New_York", 1609459199, {2020, 12, 31, 18, 59, 59, 4, -5 * 3600}},
      // Past the 32-bit date values.
      {"UTC", 4102444800, {2100, 1, 1, 0, 0, 0, 5, 0}},
  };
  for (const Case& c : cases) {
    ZoneScope scope(c.zone);
    const std::optional<vondrel::platform::LocalTime> got =
        vondrel::platform::local_time(c.seconds);
    // Ends the test on an empty result, before it is dereferenced below.
    ASSERT_TRUE(got) << c.zone << " " << c.seconds;
    // Turns the struct into a vector, which can be compared in one step and printed when a field
    // differs.
    const auto fields = [](const vondrel::platform::LocalTime& l) {
      return std::vector<long>{l.year,   l.month,  l.day,     l.hour,
                               l.minute, l.second, l.weekday, l.utc_offset};
    };
    EXPECT_EQ(fields(*got), fields(c.local)) << c.zone << " " << c.seconds;
  }
}

TEST(Clock, ElapsedMillisecondsIsBootTimeCutTo32Bits) {
  const int64_t before = vondrel::platform::boot_ms();
  const int32_t ticks = GetElapsedMilliSeconds();
  const int64_t after = vondrel::platform::boot_ms();
  const uint32_t low_before = static_cast<uint32_t>(before);
  // Unsigned subtraction keeps this right when the low 32 bits wrap between the readings: from
  // 4294967295 to 1 is a distance of 2.
  EXPECT_LE(static_cast<uint32_t>(ticks) - low_before, static_cast<uint32_t>(after - before));
}

// Measured on the monotonic clock, so that setting the wall clock during the test changes nothing.
// The 30 ms wait has just a lower bound, as a busy system may wake the thread late.
TEST(Clock, Sleep) {
  int64_t start = vondrel::platform::monotonic_ms();
  EXPECT_EQ(Sleep(0), 0);
  EXPECT_LT(vondrel::platform::monotonic_ms() - start, 1000);  // no wait (loose: a loaded machine)
  start = vondrel::platform::monotonic_ms();
  EXPECT_EQ(Sleep(30), 0);
  EXPECT_GE(vondrel::platform::monotonic_ms() - start, 30);
}

}  // namespace
