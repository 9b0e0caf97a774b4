// SPDX-License-Identifier: MIT
// The portable scans of the window filter, eight window starts per step, and the choice of the
// variant that runs.
#include "base/search/window_scan.h"

#include <bit>
#include <cstdint>

#include "base/cpu/byte_words.h"

namespace vondrel::text::two_way {

namespace {

using byte_words::equal_bytes;
using byte_words::kEvery;
using byte_words::load;

// The high bits of the eight windows starting at t: byte k for the window at t + k.
uint64_t passing(const WindowFilter& f, const unsigned char* t) {
  return equal_bytes(load(t + f.near), kEvery * f.a) & equal_bytes(load(t + f.far), kEvery * f.b) &
         equal_bytes(load(t + f.third), kEvery * f.c);
}

// The candidates of the eight windows from s whose high bits are set in `high` (not 0).
Candidates gathered(Index s, uint64_t high) {
  // Gathers the high bits, one per byte, into the low eight bits (byte k to bit k).
  const uint64_t mask = (((high >> 7) & kEvery) * 0x0102040810204080ull) >> 56;
  const int k = std::countr_zero(mask);
  return {s + k, mask >> k};
}

// An eight-byte word read where the scans of a terminated text read whole aligned words.
typedef uint64_t __attribute__((may_alias)) AlignedWord;

}  // namespace

Candidates scan_forward_portable(const WindowFilter& f, const unsigned char* t, Index s,
                                 Index last) {
  for (; s + 7 <= last; s += 8)
    if (const uint64_t high = passing(f, t + s)) return gathered(s, high);
  for (; s <= last; ++s)
    if (f.passes(t + s)) return {s, 1};
  return {last + 1, 0};
}

VONDREL_READS_WHOLE_BLOCKS Candidates scan_terminated_portable(const WindowFilter& f,
                                                               TerminatedText& text, Index s,
                                                               Index m) {
  const unsigned char* t = text.bytes();
  Index known = text.known();
  while (!text.ended()) {
    // Eight windows at a time while all their bytes are known to lie inside the text.
    for (; s + 7 + m <= known; s += 8) {
      if (const uint64_t high = passing(f, t + s)) {
        text.advance(known);
        return gathered(s, high);
      }
    }
    // The aligned word that holds t[known].
    const auto at = reinterpret_cast<std::uintptr_t>(t + known);
    const unsigned skipped = static_cast<unsigned>(at & 7);
    const auto* word = reinterpret_cast<const AlignedWord*>(at - skipped);
    if (const uint64_t zeros = equal_bytes(*word, 0) >> (8 * skipped)) {
      text.end_at(known + std::countr_zero(zeros) / 8);
      break;
    }
    known += 8 - skipped;
  }
  return scan_forward_portable(f, t, s, text.known() - m);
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
  using Scan = Candidates(const WindowFilter&, const unsigned char*, Index, Index);
  static constexpr cpu::Variants<Scan> scan = VONDREL_VECTOR_VARIANTS(scan_forward);
  return scan.chosen()(f, t, s, last);
}

Candidates scan_forward(const WindowFilter& f, TerminatedText& text, Index s, Index m) {
  using Scan = Candidates(const WindowFilter&, TerminatedText&, Index, Index);
  static constexpr cpu::Variants<Scan> scan = VONDREL_VECTOR_VARIANTS(scan_terminated);
  return scan.chosen()(f, text, s, m);
}

Index WindowFilter::previous(const unsigned char* t, Index s) const {
  using Scan = Index(const WindowFilter&, const unsigned char*, Index);
  static constexpr cpu::Variants<Scan> scan = VONDREL_VECTOR_VARIANTS(scan_backward);
  return scan.chosen()(*this, t, s);
}

}  // namespace vondrel::text::two_way
