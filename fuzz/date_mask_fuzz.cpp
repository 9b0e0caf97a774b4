// SPDX-License-Identifier: MIT
// Date masks: a mask (the input's first line) reads any text (the rest) into a date value or -1;
// a value read comes back from its formatted text whenever every "%" of the mask begins a field.
#include <cstdlib>
#include <string>

#include "base/time/date_value.h"
#include "fuzz_support.h"

using namespace vondrel;
using fuzz::require;

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether each "%" is followed by one of the field letters yy, mm, dd, hh, ii, ss (any case).
// An unknown "%x" is written as it is but reads as one byte of any kind, so such masks do not
// read their own output.
bool fields_only(std::string_view mask) {
  for (std::size_t at = mask.find('%'); at != std::string_view::npos; at = mask.find('%', at + 1)) {
    if (at + 2 >= mask.size()) return false;
    const char a = lower(mask[at + 1]), b = lower(mask[at + 2]);
    if (a != b || std::string_view("ymdhis").find(a) == std::string_view::npos) return false;
    at += 2;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::size_t line_end = bytes.find('\n');
  const std::string_view mask = bytes.substr(0, line_end);
  const std::string_view text =
      line_end == std::string_view::npos ? std::string_view() : bytes.substr(line_end + 1);

  const int32_t value = calendar::parse_date(mask, text);
  require(value >= -1 && value <= 2147471999, "a date value or -1");
  if (value >= 0) {
    const calendar::DateFields f = calendar::date_fields(value);
    require(calendar::date_value(f.year, f.month, f.day, f.hour, f.minute, f.second) == value,
            "a value's fields give the value");
    if (fields_only(mask)) {
      Output formatted;
      calendar::format_date(mask, value, formatted);
      require(calendar::parse_date(mask, formatted.view()) == value,
              "a value reads back from its formatted text");
    }
  }
  // Any value, the invalid one too, formats without a fault; the mask may lie in the output.
  Output out;
  calendar::format_date(mask, value, out);
  out.append(mask);
  calendar::format_date(out.view().substr(out.size() - mask.size()), value, out);
  return 0;
}
