// SPDX-License-Identifier: MIT
// The numbers family: arc cosine and cosine, 32-bit shifts, bit reversal and reading a float from
// its bit pattern.
#pragma once

#include <cstdint>
#include <string_view>

namespace vondrel::numbers {

// Arc cosine of the integer n in radians: pi, pi/2 and 0 for -1, 0 and 1; a NaN for any other n.
float arc_cosine(int32_t n);
// Cosine of x in radians, computed in double precision and rounded to single.
float cosine(float x);

// value shifted left by (count AND 31) places; zeros come in.
int32_t bit_shift_left(int32_t value, int32_t count);
// value shifted right by (count AND 31) places; the sign bit comes in.
int32_t bit_shift_right(int32_t value, int32_t count);
// The 32 bits of value in reverse order (bit i goes to bit 31 - i).
int32_t reverse_bits(int32_t value);
// The float whose bit pattern is the text of exactly 32 binary digits, most significant first;
// the NaN with pattern 0xFFC00000 for any other text.
float int_bits_to_float(std::string_view bits);

}  // namespace vondrel::numbers
