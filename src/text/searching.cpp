// SPDX-License-Identifier: MIT
// Counting and finding one text in another. Forward searches are the shared text primitives and
// the last occurrence is find_last_offset, which finds it forwards in one pass over a C text;
// both are two-way searches (src/base/search), linear in the text whatever the pattern.
#include "base/search/reverse_search.h"
#include "base/text/text_primitives.h"
#include "text/text_functions.h"

namespace vondrel::text {

int32_t count_str(TerminatedText text, std::string_view pattern) {
  return count_occurrences(text, pattern);
}

// Counting afresh from each byte after a match, and from the byte after the start of a failed
// attempt, is exactly the leftmost non-overlapping count, so one scan serves both exports.
int32_t count_strings(TerminatedText text, std::string_view pattern) {
  return count_occurrences(text, pattern);
}

int32_t find_str(TerminatedText text, std::string_view pattern, int32_t start) {
  return find_from(text, pattern, start);
}

int32_t find_string_reverse(TerminatedText text, std::string_view pattern) {
  // Zero bytes compare equal anywhere, so the empty pattern "occurs" last right behind the text.
  if (pattern.empty()) return static_cast<int32_t>(text.size() + 1);
  std::size_t at = find_last_offset(text, pattern);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

}  // namespace vondrel::text
