// SPDX-License-Identifier: MIT
#include "base/terminated_text.h"

#include <string.h>  // strnlen

#include <cstring>

namespace vondrel::text {

namespace {

// How far past the asked length read_on looks: the searches ask for a window's length at a time,
// and the bytes read ahead are ones they would read next anyway. A text of up to this length is
// found whole by the first look, and searched as a text of known length: in the cache, a length
// pass and a search are quicker than the search that finds the zero as it goes, which wins where
// the text comes from memory.
constexpr std::size_t kReadAhead = 8192;

}  // namespace

bool TerminatedText::read_on(std::size_t n) {
  const std::size_t from = static_cast<std::size_t>(state_);
  const std::size_t want = (n > from + kReadAhead ? n : from + kReadAhead) - from;
  const std::size_t got = ::strnlen(chars() + from, want);
  if (got < want)
    end_at(static_cast<std::ptrdiff_t>(from + got));
  else
    advance(static_cast<std::ptrdiff_t>(from + got));
  return n <= from + got;
}

void TerminatedText::read_to_end() {
  end_at(state_ + static_cast<std::ptrdiff_t>(std::strlen(chars() + state_)));
}

}  // namespace vondrel::text
