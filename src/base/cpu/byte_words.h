// SPDX-License-Identifier: MIT
// Eight bytes at a time in a 64-bit word: the portable loops of the scans (the search filter, the
// line counter) read a word and mark each of its bytes that equals a wanted byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace vondrel::byte_words {

inline constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
inline constexpr uint64_t kEvery = 0x0101010101010101ull;  // kEvery * c repeats c in every byte

inline uint64_t load(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of each byte of `word` that equals the byte repeated in `wanted`: x has a zero
// byte exactly there, and ((x & 0x7F..) + 0x7F..) | x sets the high bit of every other byte
// without a carry from one byte into the next.
inline uint64_t equal_bytes(uint64_t word, uint64_t wanted) {
  const uint64_t x = word ^ wanted;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

}  // namespace vondrel::byte_words
