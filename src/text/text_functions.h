// SPDX-License-Identifier: MIT
// The text family: searching and counting, editing and fields, number and hex text. Texts are
// bytes compared exactly; positions count from 1 and 0 means "not found". Every function is linear
// in the length of its input, whatever the pattern. The forward searches take their text as a
// TerminatedText, so that a text from the C interface is read once, its end found by the search.
//
// Some of these are only the export-facing names of base's text primitives
// (base/text/text_primitives.h and base/search/), which other families use as well: count_str,
// count_strings, find_str, insert_str, lset_str and bin2bin_str pass their arguments on unchanged.
// The others are the family's own code, used by no other family.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/call/output.h"
#include "base/text/terminated_text.h"

namespace vondrel::text {

// ---- Searching and counting

// Non-overlapping occurrences of a non-empty pattern, leftmost first ("aaaa" holds "aa" twice).
int32_t count_str(TerminatedText text, std::string_view pattern);
// The same count; kept as its own entry so both exports stay interchangeable.
int32_t count_strings(TerminatedText text, std::string_view pattern);
// Position of the first occurrence at or after `start` (below 1 counts as 1), or 0.
int32_t find_str(TerminatedText text, std::string_view pattern, int32_t start);
// Position where the last occurrence begins, or 0; an empty pattern gives length + 1.
int32_t find_string_reverse(TerminatedText text, std::string_view pattern);

// ---- Editing, padding and fields

// Text with insertion placed before position (0 or 1: in front; beyond the end: appended).
void insert_str(std::string_view text, std::string_view insertion, int32_t position, Output& out);
// The first min(length, width) bytes of text padded to width with the first byte of fill (NUL
// when fill is empty); a negative width gives the empty text.
void lset_str(std::string_view text, int32_t width, std::string_view fill, Output& out);
// Text with the byte at position replaced by the first byte of replacement. Position length + 1
// appends it; an empty replacement cuts the text before position; positions outside 1 to
// length + 1 change nothing.
void mid_str(std::string_view text, int32_t position, std::string_view replacement, Output& out);
// Text without the non-overlapping occurrences of pattern, leftmost first; bytes that meet after
// a removal are not searched again ("abcbcd" without "bc" is "ad").
void remove_str(TerminatedText text, std::string_view pattern, Output& out);
// The bytes of text in reverse order.
void reverse_str(std::string_view text, Output& out);
// The index-th field (from 1) of text. A separator of two or more bytes delimits by the whole
// separator, one byte by that byte; an empty separator makes the whole text field 1.
void str_field(TerminatedText text, int32_t index, std::string_view separator, Output& out);
// Text with "," between groups of three bytes counted from its right end ("1234567" gives
// "1,234,567"); every byte counts as a digit.
void format_number(std::string_view text, Output& out);

// ---- Number and hex text

// 1 when the first byte is "-" or a decimal digit, else 0.
int32_t is_numeric(std::string_view text);
// The bytes that pairs of hex digits stand for, up to the first zero byte; see number_text.cpp
// for how bytes that are not hex digits are read.
void hex_to_string(std::string_view hex, Output& out);
// Two capital hex digits for every byte of text.
void string_to_hex(std::string_view text, Output& out);
// Binary digits of value widened with its sign to 64 bits ("0" for 0; 64 digits when negative).
void bin2bin_str(int32_t value, Output& out);

}  // namespace vondrel::text
