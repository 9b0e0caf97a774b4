// SPDX-License-Identifier: MIT
// The NEON scans of the window filter: the bytes at the filter's three offsets of 16 consecutive
// windows are compared in one step. NEON has no instruction that gathers a compare's bytes into a
// bit mask, so each step first asks whether any window passed (the largest byte of the compare),
// and only then builds the mask, by weighting each byte with its bit and adding up each half.
#include "base/search/window_scan.h"

#if VONDREL_ARM64

#include <arm_neon.h>

#include <bit>
#include <cstdint>

namespace vondrel::text::two_way::arm64 {

namespace {

// The filter's three bytes, each repeated across a vector.
struct Wanted16 {
  uint8x16_t a, b, c;
  explicit Wanted16(const WindowFilter& f)
      : a(vdupq_n_u8(f.a)), b(vdupq_n_u8(f.b)), c(vdupq_n_u8(f.c)) {}
};

// 0xFF in byte k when the window at t + k passes, for the 16 windows from t.
uint8x16_t passing16(const WindowFilter& f, const unsigned char* t, const Wanted16& w) {
  return vandq_u8(vandq_u8(vceqq_u8(vld1q_u8(t + f.near), w.a), vceqq_u8(vld1q_u8(t + f.far), w.b)),
                  vceqq_u8(vld1q_u8(t + f.third), w.c));
}

bool any(uint8x16_t bytes) { return vmaxvq_u8(bytes) != 0; }

// Bit k set for each byte k of the compare that is 0xFF.
unsigned bits16(uint8x16_t bytes) {
  static const uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t weighted = vandq_u8(bytes, vld1q_u8(kWeights));
  return vaddv_u8(vget_low_u8(weighted)) | unsigned{vaddv_u8(vget_high_u8(weighted))} << 8;
}

// The zero bytes of the aligned 64-byte block that holds t, from t on: bit k for t[k].
VONDREL_READS_WHOLE_BLOCKS uint64_t zeros_from(const unsigned char* t) {
  const auto at = reinterpret_cast<std::uintptr_t>(t);
  const auto* block = reinterpret_cast<const unsigned char*>(at & ~std::uintptr_t{63});
  uint64_t zeros = 0;
  for (int k = 0; k < 4; ++k)
    zeros |= uint64_t{bits16(vceqzq_u8(vld1q_u8(block + 16 * k)))} << (16 * k);
  return zeros >> (at & 63);
}

// Whether the aligned 64 bytes at block hold no zero.
VONDREL_READS_WHOLE_BLOCKS bool no_zero(const unsigned char* block) {
  const uint8x16_t least = vminq_u8(vminq_u8(vld1q_u8(block), vld1q_u8(block + 16)),
                                    vminq_u8(vld1q_u8(block + 32), vld1q_u8(block + 48)));
  return vminvq_u8(least) != 0;
}

}  // namespace

Candidates scan_forward_neon(const WindowFilter& f, const unsigned char* t, Index s, Index last) {
  const Wanted16 w(f);
  for (; s + 15 <= last; s += 16) {
    const uint8x16_t pass = passing16(f, t + s, w);
    if (any(pass)) {
      const unsigned mask = bits16(pass);
      const int k = std::countr_zero(mask);
      return {s + k, mask >> k};
    }
  }
  return scan_forward_portable(f, t, s, last);
}

Index scan_backward_neon(const WindowFilter& f, const unsigned char* t, Index s) {
  const Wanted16 w(f);
  for (; s >= 15; s -= 16) {
    const uint8x16_t pass = passing16(f, t + s - 15, w);
    if (any(pass)) return s - 15 + (31 - std::countl_zero(bits16(pass)));
  }
  return scan_backward_portable(f, t, s);
}

// The scan of a terminated text: each step looks for the zero in the next aligned 64 bytes, then
// filters the 64 windows whose bytes it has made known to lie inside the text (see window_scan.h).
Candidates scan_terminated_neon(const WindowFilter& f, TerminatedText& text, Index s, Index m) {
  const Wanted16 w(f);
  const unsigned char* t = text.bytes();
  Index known = text.known();
  while (!text.ended()) {
    for (; s + 63 + m <= known; s += 64) {
      const uint8x16_t p0 = passing16(f, t + s, w), p1 = passing16(f, t + s + 16, w);
      const uint8x16_t p2 = passing16(f, t + s + 32, w), p3 = passing16(f, t + s + 48, w);
      if (any(vorrq_u8(vorrq_u8(p0, p1), vorrq_u8(p2, p3)))) {
        text.advance(known);
        const uint64_t mask = bits16(p0) | uint64_t{bits16(p1)} << 16 | uint64_t{bits16(p2)} << 32 |
                              uint64_t{bits16(p3)} << 48;
        const int k = std::countr_zero(mask);
        return {s + k, mask >> k};
      }
    }
    if ((reinterpret_cast<std::uintptr_t>(t + known) & 63) == 0 && no_zero(t + known)) {
      // Asking for the bytes well ahead keeps the memory busy, as in the x86 scans; a prefetch
      // never faults.
      __builtin_prefetch(t + known + 1024);
      known += 64;
      continue;
    }
    if (const uint64_t zeros = zeros_from(t + known)) {
      text.end_at(known + std::countr_zero(zeros));
      break;
    }
    known += 64 - static_cast<Index>(reinterpret_cast<std::uintptr_t>(t + known) & 63);
  }
  return scan_forward_neon(f, t, s, text.known() - m);
}

}  // namespace vondrel::text::two_way::arm64

#endif  // VONDREL_ARM64
