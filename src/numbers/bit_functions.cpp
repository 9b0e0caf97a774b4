// SPDX-License-Identifier: MIT
// Shifts, bit reversal and floats from bit patterns, all on 32-bit values.
#include <array>
#include <bit>
#include <limits>

#include "numbers/numbers.h"

namespace vondrel::numbers {

namespace {

// Entry i is the byte i with its eight bits in reverse order.
constexpr std::array<uint8_t, 256> kReversedBytes = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if (i & (1u << bit)) r |= 0x80u >> bit;
    table[i] = static_cast<uint8_t>(r);
  }
  return table;
}();

constexpr uint32_t kInvalidBits = 0xFFC00000u;

}  // namespace

int32_t bit_shift_left(int32_t value, int32_t count) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) << (count & 31));
}

int32_t bit_shift_right(int32_t value, int32_t count) { return value >> (count & 31); }

int32_t reverse_bits(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  uint32_t r = uint32_t{kReversedBytes[v & 0xFF]} << 24 |
               uint32_t{kReversedBytes[v >> 8 & 0xFF]} << 16 |
               uint32_t{kReversedBytes[v >> 16 & 0xFF]} << 8 | uint32_t{kReversedBytes[v >> 24]};
  return static_cast<int32_t>(r);
}

float int_bits_to_float(std::string_view bits) {
  if (bits.size() != 32) return std::bit_cast<float>(kInvalidBits);
  uint32_t v = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') return std::bit_cast<float>(kInvalidBits);
    v = v << 1 | static_cast<uint32_t>(c - '0');
  }
  return std::bit_cast<float>(v);
}

}  // namespace vondrel::numbers
