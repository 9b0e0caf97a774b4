// SPDX-License-Identifier: MIT
#include "abi/call.h"
#include "numbers/numbers.h"
#include "vondrel.h"

using namespace vondrel;

// Exports the numbers family through value_call, which passes numbers on unchanged. ArcCosine
// takes a whole number, and only -1, 0 and 1 lie in the domain of an arc cosine.
VONDREL_API float ArcCosine(int32_t x) { return abi::value_call(numbers::arc_cosine, x); }
VONDREL_API float Cosine(float x) { return abi::value_call(numbers::cosine, x); }
VONDREL_API int32_t BitShiftLeft(int32_t value, int32_t count) {
  return abi::value_call(numbers::bit_shift_left, value, count);
}
VONDREL_API int32_t BitShiftRight(int32_t value, int32_t count) {
  return abi::value_call(numbers::bit_shift_right, value, count);
}
VONDREL_API int32_t ReverseBits(int32_t value) {
  return abi::value_call(numbers::reverse_bits, value);
}
// The bits arrive as text, not as an integer, and null counts as the empty text.
VONDREL_API float intBitsToFloat(const char* bits) {
  return abi::value_call(numbers::int_bits_to_float, bits);
}

// The ending of the macro name differs from family to family.
#define VONDREL_SECOND_NAMES_OF_numbers ~, VONDREL_SECOND_NAME
#include "abi/second_names.inc"
