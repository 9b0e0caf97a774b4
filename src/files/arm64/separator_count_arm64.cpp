// SPDX-License-Identifier: MIT
#include "base/cpu/cpu_features.h"

#if VONDREL_ARM64

#include <arm_neon.h>

#include "files/arm64/separator_count_arm64.h"

namespace vondrel::files::arm64 {

namespace {

// The loops compare 16 bytes at a time and subtract the 0xFF of each match from a register of
// byte counters, which is added up across its lanes before any byte counter can pass 255.

uint64_t fold(uint8x16_t counters) { return vaddlvq_u8(counters); }

uint64_t count_byte_tail(const unsigned char* p, std::size_t n, unsigned char c) {
  uint64_t count = 0;
  for (std::size_t i = 0; i < n; ++i) count += p[i] == c;
  return count;
}

uint64_t count_pair_tail(const unsigned char* p, std::size_t n, unsigned char a, unsigned char b) {
  uint64_t count = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) count += p[i] == a && p[i + 1] == b;
  return count;
}

}  // namespace

uint64_t count_byte_neon(const unsigned char* p, std::size_t n, unsigned char c) {
  const uint8x16_t wanted = vdupq_n_u8(c);
  uint64_t count = 0;
  std::size_t i = 0;
  // Two registers per round keep the loads and compares of independent bytes in flight.
  while (n - i >= 32) {
    uint8x16_t c0 = vdupq_n_u8(0), c1 = c0;
    for (int round = 0; round < 255 && n - i >= 32; ++round, i += 32) {
      c0 = vsubq_u8(c0, vceqq_u8(vld1q_u8(p + i), wanted));
      c1 = vsubq_u8(c1, vceqq_u8(vld1q_u8(p + i + 16), wanted));
    }
    count += fold(c0) + fold(c1);
  }
  return count + count_byte_tail(p + i, n - i, c);
}

uint64_t count_pair_neon(const unsigned char* p, std::size_t n, unsigned char a, unsigned char b) {
  const uint8x16_t first = vdupq_n_u8(a), second = vdupq_n_u8(b);
  uint64_t count = 0;
  std::size_t i = 0;
  // A pair starting at i + 15 ends at i + 16: each round reads one byte past its 16.
  while (n - i >= 17) {
    uint8x16_t counters = vdupq_n_u8(0);
    for (int round = 0; round < 255 && n - i >= 17; ++round, i += 16) {
      const uint8x16_t x = vceqq_u8(vld1q_u8(p + i), first);
      const uint8x16_t y = vceqq_u8(vld1q_u8(p + i + 1), second);
      counters = vsubq_u8(counters, vandq_u8(x, y));
    }
    count += fold(counters);
  }
  return count + count_pair_tail(p + i, n - i, a, b);
}

}  // namespace vondrel::files::arm64

#endif  // VONDREL_ARM64
