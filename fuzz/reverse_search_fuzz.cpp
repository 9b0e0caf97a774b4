// SPDX-License-Identifier: MIT
// The reverse search against a plain scan from the end: every occurrence in turn from the last
// one down, for patterns taken from the text (now and then changed in one byte) and for texts
// made of one short piece repeated, where the periods of two-way matter most; and the last
// occurrence in the text as a C text, which is found forwards.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "base/search/reverse_search.h"
#include "fuzz_support.h"

using namespace vondrel;
using fuzz::require;

namespace {

std::size_t plain_find_last(std::string_view text, std::string_view pattern) {
  if (pattern.empty() || pattern.size() > text.size()) return std::string_view::npos;
  for (std::size_t at = text.size() - pattern.size() + 1; at-- > 0;)
    if (text.compare(at, pattern.size(), pattern) == 0) return at;
  return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool from_text = input.ConsumeBool();
  const bool repeated = input.ConsumeBool();
  const std::size_t pattern_size = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  const std::size_t pattern_at = input.ConsumeIntegral<uint16_t>();
  const std::size_t changed_at = input.ConsumeIntegral<uint8_t>();
  std::string pattern = from_text ? std::string() : input.ConsumeBytesAsString(pattern_size);
  std::string text;
  if (repeated) {
    const std::size_t times = input.ConsumeIntegralInRange<std::size_t>(1, 400);
    const std::string piece = input.ConsumeBytesAsString(input.ConsumeIntegralInRange(1, 8));
    for (std::size_t i = 0; i < times; ++i) text += piece;
    // One byte of the repetition changed, so an occurrence may end right before or after it.
    const std::string tail = input.ConsumeRemainingBytesAsString();
    if (!text.empty() && !tail.empty()) text[pattern_at % text.size()] = tail[0];
  } else {
    text = input.ConsumeRemainingBytesAsString();
  }
  if (from_text && !text.empty()) {
    pattern = text.substr(pattern_at % text.size(), pattern_size);
    if (changed_at < pattern.size() && (pattern_at & 0x8000)) pattern[changed_at] ^= 1;
  }

  // The text up to its first zero, read as the C interface passes it.
  const std::string c_text = text.substr(0, text.find('\0'));
  text::TerminatedText forwards(c_text.c_str());
  require(text::find_last_offset(forwards, pattern) == plain_find_last(c_text, pattern),
          "the last occurrence in a C text");

  // Each occurrence from the last one down: the search over the text cut before the start of
  // the one before finds the next lower one.
  std::string_view rest = text;
  for (int found = 0; found < 1000; ++found) {
    const std::size_t expected = plain_find_last(rest, pattern);
    require(text::find_last_offset(rest, pattern) == expected, "the last occurrence");
    if (expected == std::string_view::npos) break;
    rest = rest.substr(0, expected + pattern.size() - 1);
  }
  return 0;
}
