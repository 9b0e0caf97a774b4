// SPDX-License-Identifier: MIT
// Month/day/year texts: the field readers and the day number take any text, and a day number
// that prints as a fixed-width date reads back from that text.
#include <cstdlib>

#include "base/text/text_primitives.h"
#include "calendar/julian_day.h"
#include "fuzz_support.h"

using namespace vondrel;
using fuzz::require;

namespace {

// "MM-DD-YYYY" with two-digit month and day: the width the field readers expect.
bool fixed_width(std::string_view t) {
  if (t.size() != 10 || t[2] != '-' || t[5] != '-') return false;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Early years show a notice: keep it from looking for a desktop.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view date = fuzz::as_text(data, size);
  require(calendar::date_text_month(date) ==
              static_cast<int32_t>(text::parse_integer(text::middle(date, 1, 2))),
          "the month is read from characters 1-2");
  const int32_t julian = calendar::julian_day(date);
  Output printed;
  calendar::julian_to_date(julian, printed);
  if (fixed_width(printed.view())) {
    require(calendar::julian_day(printed.view()) == julian,
            "a day number reads back from its date");
    require(calendar::check_date(printed.view()) == 1, "a printed fixed-width date checks");
  }
  require(calendar::check_date(date) == (printed.view() == date ? 1 : 0),
          "a date checks when it comes back from its day number");
  return 0;
}
