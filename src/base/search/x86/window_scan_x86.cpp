// SPDX-License-Identifier: MIT
// The SSE2 and AVX2 scans of the window filter: the bytes at the filter's three offsets of 16 (32)
// consecutive windows are compared in one step, and the compare masks give the windows that pass.
// The AVX2 functions carry their target attribute instead of the file being built with -mavx2, so
// that no inline function compiled here for AVX2 can stand in for the copy the rest of the library
// uses.
#include "base/search/window_scan.h"

#if VONDREL_X86

#include <immintrin.h>

#include <bit>
#include <cstdint>

namespace vondrel::text::two_way::x86 {

namespace {

// The filter's three bytes, each repeated across a vector.
struct Wanted16 {
  __m128i a, b, c;
  explicit Wanted16(const WindowFilter& f)
      : a(_mm_set1_epi8(static_cast<char>(f.a))),
        b(_mm_set1_epi8(static_cast<char>(f.b))),
        c(_mm_set1_epi8(static_cast<char>(f.c))) {}
};

struct Wanted32 {
  __m256i a, b, c;
  __attribute__((target("avx2"))) explicit Wanted32(const WindowFilter& f)
      : a(_mm256_set1_epi8(static_cast<char>(f.a))),
        b(_mm256_set1_epi8(static_cast<char>(f.b))),
        c(_mm256_set1_epi8(static_cast<char>(f.c))) {}
};

__m128i equal16(const unsigned char* p, __m128i wanted) {
  return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted);
}

__attribute__((target("avx2"))) __m256i equal32(const unsigned char* p, __m256i wanted) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), wanted);
}

// Bit k set when the window at t + k passes, for the 16 windows from t.
unsigned passing16(const WindowFilter& f, const unsigned char* t, const Wanted16& w) {
  const __m128i pass = _mm_and_si128(
      _mm_and_si128(equal16(t + f.near, w.a), equal16(t + f.far, w.b)), equal16(t + f.third, w.c));
  return static_cast<unsigned>(_mm_movemask_epi8(pass));
}

__attribute__((target("avx2"))) unsigned passing32(const WindowFilter& f, const unsigned char* t,
                                                   const Wanted32& w) {
  const __m256i pass =
      _mm256_and_si256(_mm256_and_si256(equal32(t + f.near, w.a), equal32(t + f.far, w.b)),
                       equal32(t + f.third, w.c));
  return static_cast<unsigned>(_mm256_movemask_epi8(pass));
}

// The zero bytes of the aligned 64-byte block that holds t, from t on: bit k for t[k].
VONDREL_READS_WHOLE_BLOCKS uint64_t zeros_from_sse2(const unsigned char* t) {
  const auto at = reinterpret_cast<std::uintptr_t>(t);
  const auto* block = reinterpret_cast<const __m128i*>(at & ~std::uintptr_t{63});
  const __m128i zero = _mm_setzero_si128();
  uint64_t zeros = 0;
  for (int k = 0; k < 4; ++k) {
    const unsigned part =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(block + k), zero)));
    zeros |= uint64_t{part} << (16 * k);
  }
  return zeros >> (at & 63);
}

__attribute__((target("avx2"))) VONDREL_READS_WHOLE_BLOCKS uint64_t
zeros_from_avx2(const unsigned char* t) {
  const auto at = reinterpret_cast<std::uintptr_t>(t);
  const auto* block = reinterpret_cast<const __m256i*>(at & ~std::uintptr_t{63});
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_load_si256(block), high = _mm256_load_si256(block + 1);
  const uint64_t zeros =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, zero))) |
      uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, zero)))} << 32;
  return zeros >> (at & 63);
}

// Whether the aligned 64 bytes at block hold no zero.
VONDREL_READS_WHOLE_BLOCKS bool no_zero_sse2(const unsigned char* block) {
  const auto* v = reinterpret_cast<const __m128i*>(block);
  const __m128i least = _mm_min_epu8(_mm_min_epu8(_mm_load_si128(v), _mm_load_si128(v + 1)),
                                     _mm_min_epu8(_mm_load_si128(v + 2), _mm_load_si128(v + 3)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) == 0;
}

__attribute__((target("avx2"))) VONDREL_READS_WHOLE_BLOCKS bool no_zero_avx2(
    const unsigned char* block) {
  const auto* v = reinterpret_cast<const __m256i*>(block);
  const __m256i least = _mm256_min_epu8(_mm256_load_si256(v), _mm256_load_si256(v + 1));
  return _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) == 0;
}

bool aligned64(const unsigned char* p) { return (reinterpret_cast<std::uintptr_t>(p) & 63) == 0; }

}  // namespace

Candidates scan_forward_sse2(const WindowFilter& f, const unsigned char* t, Index s, Index last) {
  const Wanted16 w(f);
  for (; s + 15 <= last; s += 16) {
    if (const unsigned mask = passing16(f, t + s, w)) {
      const int k = std::countr_zero(mask);
      return {s + k, mask >> k};
    }
  }
  return scan_forward_portable(f, t, s, last);
}

__attribute__((target("avx2"))) Candidates scan_forward_avx2(const WindowFilter& f,
                                                             const unsigned char* t, Index s,
                                                             Index last) {
  const Wanted32 w(f);
  for (; s + 31 <= last; s += 32) {
    if (const unsigned mask = passing32(f, t + s, w)) {
      const int k = std::countr_zero(mask);
      return {s + k, mask >> k};
    }
  }
  return scan_forward_sse2(f, t, s, last);
}

Index scan_backward_sse2(const WindowFilter& f, const unsigned char* t, Index s) {
  const Wanted16 w(f);
  for (; s >= 15; s -= 16)
    if (const unsigned mask = passing16(f, t + s - 15, w))
      return s - 15 + (31 - std::countl_zero(mask));
  return scan_backward_portable(f, t, s);
}

__attribute__((target("avx2"))) Index scan_backward_avx2(const WindowFilter& f,
                                                         const unsigned char* t, Index s) {
  const Wanted32 w(f);
  for (; s >= 31; s -= 32)
    if (const unsigned mask = passing32(f, t + s - 31, w))
      return s - 31 + (31 - std::countl_zero(mask));
  return scan_backward_sse2(f, t, s);
}

// How far ahead of the scans the next bytes are asked for. The scans' loops are long enough that
// the processor alone runs too few of them ahead to keep the memory busy; a prefetch never
// faults, so asking past the text's zero is harmless.
constexpr std::ptrdiff_t kPrefetchAhead = 1024;

// The scans of a terminated text: each step looks for the zero in the next aligned 64 bytes, then
// filters the 64 windows whose bytes it has made known to lie inside the text, so both are done
// in one pass over the bytes. Once the zero is found the rest is a scan of known bounds.

Candidates scan_terminated_sse2(const WindowFilter& f, TerminatedText& text, Index s, Index m) {
  const Wanted16 w(f);
  const unsigned char* t = text.bytes();
  Index known = text.known();
  while (!text.ended()) {
    for (; s + 63 + m <= known; s += 64) {
      const uint64_t mask = passing16(f, t + s, w) | uint64_t{passing16(f, t + s + 16, w)} << 16 |
                            uint64_t{passing16(f, t + s + 32, w)} << 32 |
                            uint64_t{passing16(f, t + s + 48, w)} << 48;
      if (mask) {
        text.advance(known);
        const int k = std::countr_zero(mask);
        return {s + k, mask >> k};
      }
    }
    if (aligned64(t + known) && no_zero_sse2(t + known)) {
      _mm_prefetch(reinterpret_cast<const char*>(t + known) + kPrefetchAhead, _MM_HINT_T0);
      known += 64;
      continue;
    }
    if (const uint64_t zeros = zeros_from_sse2(t + known)) {
      text.end_at(known + std::countr_zero(zeros));
      break;
    }
    known += 64 - static_cast<Index>(reinterpret_cast<std::uintptr_t>(t + known) & 63);
  }
  return scan_forward_sse2(f, t, s, text.known() - m);
}

// The pass vectors of the 64 windows from t, and whether any passes.
struct Passing64 {
  __m256i low, high;
  __attribute__((target("avx2")))
  Passing64(const WindowFilter& f, const unsigned char* t, const Wanted32& w)
      : low(_mm256_and_si256(_mm256_and_si256(equal32(t + f.near, w.a), equal32(t + f.far, w.b)),
                             equal32(t + f.third, w.c))),
        high(_mm256_and_si256(
            _mm256_and_si256(equal32(t + 32 + f.near, w.a), equal32(t + 32 + f.far, w.b)),
            equal32(t + 32 + f.third, w.c))) {}
  __attribute__((target("avx2"))) bool any() const {
    return !_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_or_si256(low, high));
  }
  __attribute__((target("avx2"))) uint64_t mask() const {
    return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }
};

__attribute__((target("avx2"))) Candidates scan_terminated_avx2(const WindowFilter& f,
                                                                TerminatedText& text, Index s,
                                                                Index m) {
  const Wanted32 w(f);
  const unsigned char* t = text.bytes();
  Index known = text.known();
  while (!text.ended()) {
    for (; s + 63 + m <= known; s += 64) {
      const Passing64 pass(f, t + s, w);
      if (pass.any()) {
        text.advance(known);
        const uint64_t mask = pass.mask();
        const int k = std::countr_zero(mask);
        return {s + k, mask >> k};
      }
    }
    // The steady state, once the blocks are aligned: the next block holds no zero, which makes
    // the next 64 windows known, and none of them passes. One loop of few instructions, so that
    // it keeps up with the memory.
    if (aligned64(t + known) && s + 63 + m <= known + 64) {
      for (;; known += 64, s += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(t + known) + kPrefetchAhead, _MM_HINT_T0);
        if (!no_zero_avx2(t + known) || Passing64(f, t + s, w).any()) break;
      }
    }
    if (aligned64(t + known) && no_zero_avx2(t + known)) {
      known += 64;
      continue;
    }
    if (const uint64_t zeros = zeros_from_avx2(t + known)) {
      text.end_at(known + std::countr_zero(zeros));
      break;
    }
    known += 64 - static_cast<Index>(reinterpret_cast<std::uintptr_t>(t + known) & 63);
  }
  return scan_forward_avx2(f, t, s, text.known() - m);
}

}  // namespace vondrel::text::two_way::x86

#endif  // VONDREL_X86
