// SPDX-License-Identifier: MIT
// The forward search against a plain scan: every occurrence in turn, the non-overlapping count
// and the position from a start, for short texts and patterns that often occur in them.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "base/text/terminated_text.h"
#include "base/text/text_primitives.h"
#include "fuzz_support.h"

using namespace vondrel;
using fuzz::require;

namespace {

std::size_t plain_find(std::string_view text, std::string_view pattern, std::size_t from) {
  if (pattern.empty()) return std::string_view::npos;
  for (std::size_t at = from; at <= text.size() && text.size() - at >= pattern.size(); ++at) {
    if (text.compare(at, pattern.size(), pattern) == 0) return at;
  }
  return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool from_text = input.ConsumeBool();
  const std::size_t pattern_size = input.ConsumeIntegralInRange<std::size_t>(0, 40);
  const std::size_t pattern_at = input.ConsumeIntegral<uint16_t>();
  const std::size_t start = input.ConsumeIntegral<uint16_t>();
  // A pattern from the text itself, now and then changed in its last byte, finds occurrences
  // far more often than one of its own.
  std::string pattern = from_text ? std::string() : input.ConsumeBytesAsString(pattern_size);
  const std::string text = input.ConsumeRemainingBytesAsString();
  if (from_text && !text.empty()) {
    pattern = text.substr(pattern_at % text.size(), pattern_size);
    if (pattern_at & 0x8000 && !pattern.empty()) pattern.back() ^= 1;
  }

  int32_t count = 0;
  std::size_t from = 0, next_free = 0;
  while (true) {
    const std::size_t expected = plain_find(text, pattern, from);
    require(text::find_offset(text, pattern, from) == expected,
            "the first occurrence from an offset");
    if (expected == std::string_view::npos) break;
    if (expected >= next_free) {
      ++count;
      next_free = expected + pattern.size();
    }
    from = expected + 1;
  }
  require(text::count_occurrences(text, pattern) == count, "the non-overlapping count");
  require(text::find_offset(text, pattern, start) == plain_find(text, pattern, start),
          "the first occurrence from any offset");
  const std::size_t at = plain_find(text, pattern, start == 0 ? 0 : start - 1);
  require(text::find_from(text, pattern, static_cast<int32_t>(start)) ==
              (text.empty() || at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1)),
          "the position from a start");
  // The text up to its first zero, as the C interface passes it: the searches that find its end
  // as they go agree with those given its length.
  const std::string_view until_zero(text.c_str());
  text::TerminatedText open(text.c_str());
  require(text::count_occurrences(open, pattern) == text::count_occurrences(until_zero, pattern),
          "the count in a terminated text");
  text::TerminatedText again(text.c_str());
  require(text::find_offset(again, pattern, start) == text::find_offset(until_zero, pattern, start),
          "the first occurrence in a terminated text");
  text::TerminatedText looked = text::TerminatedText::looked_at(text.c_str());
  require(text::find_from(looked, pattern, static_cast<int32_t>(start)) ==
              text::find_from(until_zero, pattern, static_cast<int32_t>(start)),
          "the position in a terminated text looked at first");
  return 0;
}
