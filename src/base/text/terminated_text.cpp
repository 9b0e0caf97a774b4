// SPDX-License-Identifier: MIT
#include "base/text/terminated_text.h"

#include <cstring>

namespace vondrel::text {

// Extends the known prefix from state_, which serves as an offset and so must not be negative:
// both functions are called only while the zero has not been met.
bool TerminatedText::read_on(std::size_t n) {
  const std::size_t from = static_cast<std::size_t>(state_);
  const std::size_t want = (n > from + kReadAhead ? n : from + kReadAhead) - from;
  const std::size_t got = zero_within(chars() + from, want);
  // A full count means no zero was met.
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
