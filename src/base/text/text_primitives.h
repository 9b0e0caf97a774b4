// SPDX-License-Identifier: MIT
// Small text operations shared by every family. Texts are bytes: comparisons are exact and
// case-sensitive, and nothing knows about multi-byte characters. Positions count from 1; 0 means
// "not found". Operations that produce text append it to an Output. The searches take a text of
// known length or a terminated one (terminated_text.h), which they read no further than needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/call/output.h"
#include "base/text/terminated_text.h"

namespace vondrel::text {

// Position (from 1) of the first occurrence of `pattern` at or after position `start`, or 0.
// A start below 1 counts as 1; an empty text or pattern gives 0. Linear in the text's length
// whatever the pattern (two-way, see forward_search.h).
int32_t find_from(std::string_view text, std::string_view pattern, int32_t start);
int32_t find_from(TerminatedText& text, std::string_view pattern, int32_t start);

// Offset (from 0) of the first occurrence of a non-empty pattern at or after `from`, or npos.
std::size_t find_offset(std::string_view text, std::string_view pattern, std::size_t from = 0);
std::size_t find_offset(TerminatedText& text, std::string_view pattern, std::size_t from = 0);

// Number of non-overlapping occurrences, scanning from the left ("aaaa" holds "aa" twice).
int32_t count_occurrences(std::string_view text, std::string_view pattern);
int32_t count_occurrences(TerminatedText& text, std::string_view pattern);

// At most n bytes from position start (start <= 1 begins at the first byte).
std::string_view middle(std::string_view text, int32_t start, int32_t n);
// The first min(n, length) bytes; none when n <= 0.
std::string_view left(std::string_view text, int32_t n);
// Everything from position start to the end (start <= 0 gives the whole text).
std::string_view rest(std::string_view text, int32_t start);
// The text without its leading and trailing spaces (byte 32 only).
std::string_view trim_spaces(std::string_view text);

// Appends n spaces (none when n <= 0).
void spaces(int32_t n, Output& out);
// Appends text with insertion placed before position (clamped to the front and the end).
void insert(std::string_view text, std::string_view insertion, int32_t position, Output& out);

// Fields of exactly `width` bytes: the text cut to width, padded with the first byte of `fill`.
// A null fill is a space; an empty fill pads with NUL bytes. The C interface passes a null text
// argument as a view without an address, so the two stay apart.
struct Fill {
  char byte = ' ';
  static Fill of(const char* fill) { return {fill ? fill[0] : ' '}; }
  static Fill of(std::string_view fill) {
    if (!fill.data()) return {' '};
    return {fill.empty() ? '\0' : fill[0]};
  }
};
void right_aligned(std::string_view text, int32_t width, Fill fill, Output& out);
void left_aligned(std::string_view text, int32_t width, Fill fill, Output& out);

// Which low bits of a value the binary and hex texts show.
enum class Width { byte = 8, word = 16, long_ = 32, quad = 64 };

// Decimal text of a signed 64-bit value: "-" for negatives, no leading zeros, "0" for 0.
void decimal(int64_t value, Output& out);
// Binary / hexadecimal (capital letters) text of the low bits, without leading zeros.
void binary(int64_t value, Width width, Output& out);
void hex(int64_t value, Width width, Output& out);

// Reads a signed 64-bit value from the start of text: blanks (space, tab), an optional sign, then
// "$" hex digits, "%" binary digits or decimal digits, wrapping around on overflow.
int64_t parse_integer(std::string_view text);

// -1, 0 or 1 comparing at most the first n bytes as unsigned values, as strncmp does.
int prefix_compare(std::string_view a, std::string_view b, int32_t n);

}  // namespace vondrel::text
