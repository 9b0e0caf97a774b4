// SPDX-License-Identifier: MIT
// Finding the first occurrence of a pattern in linear time.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "base/text/terminated_text.h"

namespace vondrel::text {

// Offset (from 0) where the first occurrence of a non-empty pattern at or after `from` begins, or
// npos.
std::size_t find_first_offset(std::string_view text, std::string_view pattern,
                              std::size_t from = 0);

// The same in a terminated text, which is read no further than the occurrence (or its zero).
std::size_t find_first_offset(TerminatedText& text, std::string_view pattern, std::size_t from = 0);

// Takes an occurrence's offset; true stops the search there.
using EachOccurrence = std::function<bool(std::size_t at)>;

// Offers every occurrence of a non-empty pattern in a terminated text to `stop`, overlapping ones
// included, in order from the start, in one linear pass that finds the text's zero as it goes.
// The offset where `stop` took one, or npos when the text ended first.
std::size_t find_each_offset(TerminatedText& text, std::string_view pattern,
                             const EachOccurrence& stop);

}  // namespace vondrel::text
