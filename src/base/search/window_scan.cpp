// The portable scans of the window filter, eight window starts per step, and the choice of the
// variant that runs.
#include "base/search/window_scan.h"

#include <bit>

#include "base/byte_words.h"

namespace vondrel::text::two_way {

namespace {

using byte_words::equal_bytes;
using byte_words::kEvery;
using byte_words::load;

// The high bits of the eight windows starting at t: byte k for the window at t + k.
uint64_t passing(const WindowFilter& f, const unsigned char* t) {
  return equal_bytes(load(t + f.near), kEvery * f.a) & equal_bytes(load(t + f.far), kEvery * f.b);
}

}  // namespace

Candidates scan_forward_portable(const WindowFilter& f, const unsigned char* t, Index s,
                                 Index last) {
  for (; s + 7 <= last; s += 8) {
    if (const uint64_t high = passing(f, t + s)) {
      // Gathers the high bits, one per byte, into the low eight bits (byte k to bit k).
      const uint64_t mask = (((high >> 7) & kEvery) * 0x0102040810204080ull) >> 56;
      const int k = std::countr_zero(mask);
      return {s + k, mask >> k};
    }
  }
  for (; s <= last; ++s)
    if (f.passes(t + s)) return {s, 1};
  return {last + 1, 0};
}

Index scan_backward_portable(const WindowFilter& f, const unsigned char* t, Index s) {
  for (; s >= 7; s -= 8)
    if (const uint64_t high = passing(f, t + s - 7))
      return s - 7 + (63 - std::countl_zero(high)) / 8;
  for (; s >= 0; --s)
    if (f.passes(t + s)) return s;
  return -1;
}

Candidates scan_forward(const WindowFilter& f, const unsigned char* t, Index s, Index last) {
  switch (cpu::vector_path()) {
#if VONDREL_X86
    case cpu::VectorPath::avx2:
      return x86::scan_forward_avx2(f, t, s, last);
    case cpu::VectorPath::sse2:
      return x86::scan_forward_sse2(f, t, s, last);
#endif
    default:
      return scan_forward_portable(f, t, s, last);
  }
}

Index WindowFilter::previous(const unsigned char* t, Index s) const {
  switch (cpu::vector_path()) {
#if VONDREL_X86
    case cpu::VectorPath::avx2:
      return x86::scan_backward_avx2(*this, t, s);
    case cpu::VectorPath::sse2:
      return x86::scan_backward_sse2(*this, t, s);
#endif
    default:
      return scan_backward_portable(*this, t, s);
  }
}

}  // namespace vondrel::text::two_way
