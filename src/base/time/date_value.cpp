// SPDX-License-Identifier: MIT
#include "base/time/date_value.h"

#include <chrono>
#include <optional>
#include <string>

#include "base/text/ascii.h"
#include "platform/clock.h"

namespace vondrel::calendar {

namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Converts between date fields, a 32-bit count of seconds since 1970 and text laid out by a mask.
// The range checks sit in date_value, and both current_date_value and parse_date pass their fields
// through it, so an impossible date comes out of either as -1. In the other direction format_date
// splits the value with date_fields before it writes anything. Both mask walkers rely on token_at
// to recognise what follows a percent sign, and nothing is kept between calls.
bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Mask tokens in the order they are tried, so that "%yyyy" wins over "%yy".
enum class Token { none, year4, year2, month, day, hour, minute, second };

struct TokenName {
  std::string_view letters;
  Token token;
};
constexpr TokenName kTokens[] = {
    {"yyyy", Token::year4}, {"yy", Token::year2},  {"mm", Token::month},  {"dd", Token::day},
    {"hh", Token::hour},    {"ii", Token::minute}, {"ss", Token::second},
};

// The token whose letters follow a "%" at the front of `after`, and how many letters it has.
TokenName token_at(std::string_view after) {
  for (const TokenName& t : kTokens) {
    // Checked before the letters are compared, so that a mask cut short, such as one ending in
    // "%y", is not read past its last byte.
    if (after.size() < t.letters.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < t.letters.size() && same; ++i)
      same = text::ascii_lower(after[i]) == t.letters[i];
    if (same) return t;
  }
  // The empty letters make format_date step over the percent sign alone; the characters after it
  // are then copied as plain text.
  return {{}, Token::none};
}

void two_digits(int value, Output& out) {
  char* at = out.reserve(2);
  at[0] = static_cast<char>('0' + (value / 10) % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

int32_t date_value(int y, int m, int d, int hour, int minute, int second) {
  if (y < 1970 || y > 2038) return -1;
  if (m < 1 || m > 12 || d < 1 || d > 31) return -1;
  // Caps the result at 2147471999, below the 32-bit limit of 2147483647, so the final cast cannot
  // overflow.
  if (y == 2038 && (m > 1 || d > 18)) return -1;
  if (d == 31 && (m == 4 || m == 6 || m == 9 || m == 11)) return -1;
  if (m == 2 && (d > 29 || (d == 29 && !leap_year(y)))) return -1;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return -1;
  // The day must be known to exist by now: the conversion to sys_days would carry 30 February on
  // into March rather than fail.
  const sys_days date{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
  const int64_t seconds =
      int64_t{date.time_since_epoch().count()} * 86400 + hour * 3600 + minute * 60 + second;
  return static_cast<int32_t>(seconds);
}

int32_t current_date_value() {
  const std::optional<platform::LocalTime> now = platform::local_time(platform::unix_seconds());
  if (!now) return -1;
  // A leap second (second 60) is counted as the last second of its minute.
  const int second = now->second > 59 ? 59 : now->second;
  return date_value(now->year, now->month, now->day, now->hour, now->minute, second);
}

DateFields date_fields(int32_t value) {
  DateFields f;
  if (value < 0) return f;
  // With negatives gone, quotient and remainder split the value into day and time: 90061 is day 1
  // plus 3661 seconds, which gives 1970-01-02 01:01:01.
  const sys_days date{days{value / 86400}};
  const year_month_day ymd{date};
  const int32_t in_day = value % 86400;
  f.year = static_cast<int>(ymd.year());
  f.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  f.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  f.hour = in_day / 3600;
  f.minute = in_day / 60 % 60;
  f.second = in_day % 60;
  f.weekday = static_cast<int>(std::chrono::weekday{date}.c_encoding());
  return f;
}

void format_date(std::string_view mask, int32_t value, Output& out) {
  // A mask read from the output itself would move when the output grows: work on a copy.
  std::string copy;
  // The view is pointed at the copy, which is declared outside the condition so that it lives
  // until the loop is done.
  if (!mask.empty() && out.contains(mask.data())) mask = copy.assign(mask);
  const DateFields f = date_fields(value);
  std::size_t i = 0;
  while (i < mask.size()) {
    const std::size_t plain = mask.find('%', i);
    const std::size_t stop = plain == std::string_view::npos ? mask.size() : plain;
    out.append(mask.substr(i, stop - i));
    if (stop == mask.size()) break;
    // A percent sign was found at stop, so stop + 1 is at most the mask's size, and one at the
    // very end gives an empty view instead of an exception.
    const TokenName t = token_at(mask.substr(stop + 1));
    switch (t.token) {
      case Token::none:
        out.push_back('%');
        break;
      case Token::year4:
        if (f.year == 0) {
          out.append("0000");
        } else {
          two_digits(f.year / 100, out);
          two_digits(f.year % 100, out);
        }
        break;
      case Token::year2:
        two_digits(f.year % 100, out);
        break;
      case Token::month:
        two_digits(f.month, out);
        break;
      case Token::day:
        two_digits(f.day, out);
        break;
      case Token::hour:
        two_digits(f.hour, out);
        break;
      case Token::minute:
        two_digits(f.minute, out);
        break;
      case Token::second:
        two_digits(f.second, out);
        break;
    }
    i = stop + 1 + t.letters.size();
  }
}

int32_t parse_date(std::string_view mask, std::string_view text) {
  int fields[6] = {1970, 1, 1, 0, 0, 0};  // year, month, day, hour, minute, second
  std::size_t m = 0, t = 0;
  if (text.empty()) m = mask.size();  // nothing to read: the fields keep their defaults
  while (m < mask.size()) {
    if (mask[m] != '%') {
      // Plain mask characters must match exactly, case included, and a text that ends early fails
      // here too.
      if (t >= text.size() || text[t] != mask[m]) return -1;
      ++m, ++t;
      continue;
    }
    const TokenName token = token_at(mask.substr(m + 1));
    if (token.token == Token::none) {
      m += 2;
      if (t < text.size()) ++t;
      continue;
    }
    const std::size_t max_digits = token.token == Token::year4 ? 4 : 2;
    int number = 0;
    std::size_t digits = 0;
    // Fewer digits than the token's width are accepted, so "1/5/2024" fits "%mm/%dd/%yyyy". The
    // width limit also keeps the number at 9999 or less.
    while (digits < max_digits && t < text.size() && text[t] >= '0' && text[t] <= '9') {
      number = number * 10 + (text[t] - '0');
      ++digits, ++t;
    }
    if (digits == 0) return -1;
    switch (token.token) {
      case Token::year4:
        fields[0] = number;
        break;
      case Token::year2:
        // 24 becomes 2024 and 70 becomes 1970, while 39 to 69 land after 2038 and are turned down
        // by date_value.
        fields[0] = number < 70 ? 2000 + number : 1900 + number;
        break;
      case Token::month:
        fields[1] = number;
        break;
      case Token::day:
        fields[2] = number;
        break;
      case Token::hour:
        fields[3] = number;
        break;
      case Token::minute:
        fields[4] = number;
        break;
      case Token::second:
        fields[5] = number;
        break;
      case Token::none:
        break;
    }
    m += 1 + token.letters.size();
  }
  // Text left over after the mask is ignored. An empty text arrives here with the defaults and
  // gives 0, not -1.
  return date_value(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
}

}  // namespace vondrel::calendar
