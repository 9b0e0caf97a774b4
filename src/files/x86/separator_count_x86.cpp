// SPDX-License-Identifier: MIT
#include "base/cpu/cpu_features.h"

#if VONDREL_X86

#include <immintrin.h>

#include "files/x86/separator_count_x86.h"

namespace vondrel::files::x86 {

namespace {

// The vector loops compare whole registers of bytes and subtract the 0xFF of each match from a
// register of byte counters, which is folded into 64-bit sums (psadbw) before any byte counter
// can pass 255. SSE2 is part of every x86-64 processor; AVX2 doubles the width. The AVX2
// functions carry their target attribute instead of the file being built with -mavx2, so that no
// inline function compiled here for AVX2 can stand in for the copy the rest of the library uses.

uint64_t add_lanes(__m128i sums) {
  return static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

uint64_t fold16(__m128i counters) { return add_lanes(_mm_sad_epu8(counters, _mm_setzero_si128())); }

__attribute__((target("avx2"))) uint64_t fold32(__m256i counters) {
  __m256i sums = _mm256_sad_epu8(counters, _mm256_setzero_si256());
  return add_lanes(_mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
}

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

uint64_t count_byte_sse2(const unsigned char* p, std::size_t n, unsigned char c) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
  uint64_t count = 0;
  std::size_t i = 0;
  while (n - i >= 16) {
    __m128i counters = _mm_setzero_si128();
    for (int round = 0; round < 255 && n - i >= 16; ++round, i += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, wanted));
    }
    count += fold16(counters);
  }
  return count + count_byte_tail(p + i, n - i, c);
}

__attribute__((target("avx2"))) uint64_t count_byte_avx2(const unsigned char* p, std::size_t n,
                                                         unsigned char c) {
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(c));
  uint64_t count = 0;
  std::size_t i = 0;
  // Four registers per round keep the loads and compares of independent bytes in flight.
  while (n - i >= 128) {
    __m256i c0 = _mm256_setzero_si256(), c1 = c0, c2 = c0, c3 = c0;
    for (int round = 0; round < 255 && n - i >= 128; ++round, i += 128) {
      const __m256i* v = reinterpret_cast<const __m256i*>(p + i);
      c0 = _mm256_sub_epi8(c0, _mm256_cmpeq_epi8(_mm256_loadu_si256(v), wanted));
      c1 = _mm256_sub_epi8(c1, _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 1), wanted));
      c2 = _mm256_sub_epi8(c2, _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 2), wanted));
      c3 = _mm256_sub_epi8(c3, _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 3), wanted));
    }
    count += fold32(c0) + fold32(c1) + fold32(c2) + fold32(c3);
  }
  return count + count_byte_sse2(p + i, n - i, c);
}

uint64_t count_pair_sse2(const unsigned char* p, std::size_t n, unsigned char a, unsigned char b) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(a)),
                second = _mm_set1_epi8(static_cast<char>(b));
  uint64_t count = 0;
  std::size_t i = 0;
  // A pair starting at i + 15 ends at i + 16: each round reads one byte past its 16.
  while (n - i >= 17) {
    __m128i counters = _mm_setzero_si128();
    for (int round = 0; round < 255 && n - i >= 17; ++round, i += 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      counters = _mm_sub_epi8(counters,
                              _mm_and_si128(_mm_cmpeq_epi8(x, first), _mm_cmpeq_epi8(y, second)));
    }
    count += fold16(counters);
  }
  return count + count_pair_tail(p + i, n - i, a, b);
}

__attribute__((target("avx2"))) uint64_t count_pair_avx2(const unsigned char* p, std::size_t n,
                                                         unsigned char a, unsigned char b) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(a));
  const __m256i second = _mm256_set1_epi8(static_cast<char>(b));
  uint64_t count = 0;
  std::size_t i = 0;
  while (n - i >= 65) {
    __m256i c0 = _mm256_setzero_si256(), c1 = c0;
    for (int round = 0; round < 255 && n - i >= 65; ++round, i += 64) {
      const unsigned char* at = p + i;
      __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
      __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
      __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 33));
      c0 = _mm256_sub_epi8(
          c0, _mm256_and_si256(_mm256_cmpeq_epi8(x0, first), _mm256_cmpeq_epi8(y0, second)));
      c1 = _mm256_sub_epi8(
          c1, _mm256_and_si256(_mm256_cmpeq_epi8(x1, first), _mm256_cmpeq_epi8(y1, second)));
    }
    count += fold32(c0) + fold32(c1);
  }
  return count + count_pair_sse2(p + i, n - i, a, b);
}

}  // namespace vondrel::files::x86

#endif  // VONDREL_X86
