// SPDX-License-Identifier: MIT
// Finding the last occurrence of a pattern in linear time.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/text/terminated_text.h"

namespace vondrel::text {

// Offset (from 0) where the last occurrence of a non-empty pattern begins, or npos.
std::size_t find_last_offset(std::string_view text, std::string_view pattern);

// The same in a terminated text, read once from its start: the occurrences are found forwards as
// the text's zero is looked for, and the last one is kept.
std::size_t find_last_offset(TerminatedText& text, std::string_view pattern);

}  // namespace vondrel::text
