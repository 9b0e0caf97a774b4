// The SSE2 and AVX2 scans of the window filter: the bytes at the filter's two offsets of 16 (32)
// consecutive windows are compared in one step, and the compare masks give the windows that pass.
// The AVX2 functions carry their target attribute instead of the file being built with -mavx2, so
// that no inline function compiled here for AVX2 can stand in for the copy the rest of the library
// uses.
#include "base/search/window_scan.h"

#if VONDREL_X86

#include <immintrin.h>

#include <bit>

namespace vondrel::text::two_way::x86 {

namespace {

// Bit k set when the window at t + k passes, for the 16 windows from t.
unsigned passing16(const WindowFilter& f, const unsigned char* t, __m128i va, __m128i vb) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + f.near));
  __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + f.far));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb))));
}

__attribute__((target("avx2"))) unsigned passing32(const WindowFilter& f, const unsigned char* t,
                                                   __m256i va, __m256i vb) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + f.near));
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + f.far));
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x, va), _mm256_cmpeq_epi8(y, vb))));
}

}  // namespace

Candidates scan_forward_sse2(const WindowFilter& f, const unsigned char* t, Index s, Index last) {
  const __m128i va = _mm_set1_epi8(static_cast<char>(f.a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(f.b));
  for (; s + 15 <= last; s += 16) {
    if (const unsigned mask = passing16(f, t + s, va, vb)) {
      const int k = std::countr_zero(mask);
      return {s + k, mask >> k};
    }
  }
  return scan_forward_portable(f, t, s, last);
}

__attribute__((target("avx2"))) Candidates scan_forward_avx2(const WindowFilter& f,
                                                             const unsigned char* t, Index s,
                                                             Index last) {
  const __m256i va = _mm256_set1_epi8(static_cast<char>(f.a));
  const __m256i vb = _mm256_set1_epi8(static_cast<char>(f.b));
  for (; s + 31 <= last; s += 32) {
    if (const unsigned mask = passing32(f, t + s, va, vb)) {
      const int k = std::countr_zero(mask);
      return {s + k, mask >> k};
    }
  }
  return scan_forward_sse2(f, t, s, last);
}

Index scan_backward_sse2(const WindowFilter& f, const unsigned char* t, Index s) {
  const __m128i va = _mm_set1_epi8(static_cast<char>(f.a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(f.b));
  for (; s >= 15; s -= 16)
    if (const unsigned mask = passing16(f, t + s - 15, va, vb))
      return s - 15 + (31 - std::countl_zero(mask));
  return scan_backward_portable(f, t, s);
}

__attribute__((target("avx2"))) Index scan_backward_avx2(const WindowFilter& f,
                                                         const unsigned char* t, Index s) {
  const __m256i va = _mm256_set1_epi8(static_cast<char>(f.a));
  const __m256i vb = _mm256_set1_epi8(static_cast<char>(f.b));
  for (; s >= 31; s -= 32)
    if (const unsigned mask = passing32(f, t + s - 31, va, vb))
      return s - 31 + (31 - std::countl_zero(mask));
  return scan_backward_sse2(f, t, s);
}

}  // namespace vondrel::text::two_way::x86

#endif  // VONDREL_X86
