// SPDX-License-Identifier: MIT
// Name patterns with the two wildcards of file listings: "*" stands for any run of bytes (none
// included) and "?" for exactly one byte. Every other byte, "[" and "\" among them, stands for
// itself, and the comparison is exact (case-sensitive).
#pragma once

#include <string_view>

namespace vondrel::files {

bool has_wildcard(std::string_view pattern);

// Whether the whole name fits the pattern. Time O(pattern × name) at worst, no recursion.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace vondrel::files
