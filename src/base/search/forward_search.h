// SPDX-License-Identifier: MIT
// Finding the first occurrence of a pattern in linear time.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/terminated_text.h"

namespace vondrel::text {

// Offset (from 0) where the first occurrence of a non-empty pattern at or after `from` begins, or
// npos.
std::size_t find_first_offset(std::string_view text, std::string_view pattern,
                              std::size_t from = 0);

// The same in a terminated text, which is read no further than the occurrence (or its zero).
std::size_t find_first_offset(TerminatedText& text, std::string_view pattern, std::size_t from = 0);

}  // namespace vondrel::text
