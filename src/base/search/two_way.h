// SPDX-License-Identifier: MIT
// The pieces of the two-way substring search (Crochemore and Perrin) that the forward and the
// backward searches share: the critical factorization of the pattern, word-at-a-time compares, and
// a vector filter that passes over windows which cannot match.
//
// Two-way compares at most 2n text bytes in all, whatever the pattern, and needs O(1) memory. The
// filter keeps that bound: it is used only where the search remembers nothing of the previous
// window, and it looks at every window start at most once. Two of its three pattern bytes are
// chosen to differ wherever the pattern has two different bytes, so a long run of one byte never
// passes it and nearly-matching patterns over such runs scan at memory speed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/text/terminated_text.h"

namespace vondrel::text::two_way {

using Index = std::ptrdiff_t;

static_assert(std::endian::native == std::endian::little,
              "the word compares read words little-endian");

// The maximal suffix of x[0..m) under the byte order, or under the opposite order when `opposite`
// is set. Returns the index just before the suffix (-1 when it is all of x) and sets the suffix's
// period.
inline Index maximal_suffix(const unsigned char* x, Index m, bool opposite, Index& period) {
  Index before = -1, j = 0, k = 1;
  period = 1;
  while (j + k < m) {
    unsigned char a = x[j + k], b = x[before + k];
    if (a == b) {
      if (k != period) {
        ++k;
      } else {
        j += period;
        k = 1;
      }
    } else if ((a < b) != opposite) {
      j += k;
      k = 1;
      period = j - before;
    } else {
      before = j;
      j = before + 1;
      k = period = 1;
    }
  }
  return before;
}

// The lowest k in [from, end) with a[k] != b[k], or end when the two runs are equal.
inline Index first_difference(const unsigned char* a, const unsigned char* b, Index from,
                              Index end) {
  for (; end - from >= 8; from += 8) {
    uint64_t u, v;
    std::memcpy(&u, a + from, 8);
    std::memcpy(&v, b + from, 8);
    if (uint64_t d = u ^ v) return from + std::countr_zero(d) / 8;
  }
  for (; from < end; ++from)
    if (a[from] != b[from]) return from;
  return end;
}

// A critical factorization x = x[0..split) x[split..m) of a pattern of at least one byte.
// `periodic`: x[0..split) recurs `period` bytes later, and `period` is the pattern's own period, so
// a match of the right part lets the search shift by the period and remember what it has matched.
// Otherwise `period` is the safe shift after the right part matched and the left part did not.
struct Factorization {
  Index split;
  Index period;
  bool periodic;
};

inline Factorization factorize(const unsigned char* x, Index m) {
  Index period_a, period_b;
  const Index before_a = maximal_suffix(x, m, false, period_a);
  const Index before_b = maximal_suffix(x, m, true, period_b);
  Factorization f;
  f.split = (before_a > before_b ? before_a : before_b) + 1;
  f.period = before_a > before_b ? period_a : period_b;
  // The suffix's period is at most its length, so x[period..period + split) lies inside x.
  f.periodic = first_difference(x, x + f.period, 0, f.split) == f.split;
  if (!f.periodic) f.period = (f.split > m - f.split ? f.split : m - f.split) + 1;
  return f;
}

// The highest k in [0, top] with a[k] != b[k], or -1 when the two runs are equal.
inline Index last_difference(const unsigned char* a, const unsigned char* b, Index top) {
  Index end = top + 1;
  for (; end >= 8; end -= 8) {
    uint64_t u, v;
    std::memcpy(&u, a + end - 8, 8);
    std::memcpy(&v, b + end - 8, 8);
    if (uint64_t d = u ^ v) return end - 8 + (63 - std::countl_zero(d)) / 8;
  }
  while (end > 0) {
    --end;
    if (a[end] != b[end]) return end;
  }
  return -1;
}

// Three bytes every window must hold: x[near] at offset near, x[far] at offset far and x[third]
// at offset third. The search names the anchor `near`: a byte likely to set a nearly-matching
// pattern apart from the text, such as the one at the critical factorization. far is the nearest
// offset to it with a different byte, so the two differ wherever the pattern has two different
// bytes. third is an end of the pattern that neither of them is at (the middle byte of a pattern
// of three whose ends they are): a third byte keeps windows that pass rare where two bytes of the
// pattern are common in the text, as three letters of a word are in text of letters, so the
// search stops for few windows that do not match (none for a pattern of three bytes or fewer).
struct WindowFilter {
  Index near, far, third;
  unsigned char a, b, c;

  WindowFilter(const unsigned char* x, Index m, Index anchor)
      : near(anchor), far(anchor ? 0 : m - 1) {
    for (Index d = 1; d < m; ++d) {
      if (anchor >= d && x[anchor - d] != x[anchor]) {
        far = anchor - d;
        break;
      }
      if (anchor + d < m && x[anchor + d] != x[anchor]) {
        far = anchor + d;
        break;
      }
    }
    auto taken = [&](Index k) { return k == near || k == far; };
    third = !taken(m - 1) ? m - 1 : !taken(0) ? 0 : m > 2 ? 1 : far;
    a = x[near];
    b = x[far];
    c = x[third];
  }

  bool passes(const unsigned char* window) const {
    return window[near] == a && window[far] == b && window[third] == c;
  }

  // The lowest window start in [s, last] that passes and that `accept` takes, or last + 1.
  // Windows up to `last` must lie inside the text.
  template <class Accept>
  Index next(const unsigned char* t, Index s, Index last, Accept accept) const;

  Index next(const unsigned char* t, Index s, Index last) const {
    return next(t, s, last, [](Index) { return true; });
  }

  // The highest window start at or below s that passes, or -1.
  Index previous(const unsigned char* t, Index s) const;
};

// Windows that pass a filter, from `start` on: bit k of `mask` is set when window start + k
// passes. Bit 0 is always set, and every passing window up to the highest bit set is marked.
// When no window passes, start is last + 1 and mask 0.
struct Candidates {
  Index start;
  uint64_t mask;
};

// The first passing windows in [s, last], by the widest vector path the processor has (see
// window_scan.cpp).
Candidates scan_forward(const WindowFilter& filter, const unsigned char* t, Index s, Index last);

// The first passing windows from s on of a pattern of m bytes that lie wholly inside a terminated
// text, looking for the text's zero in the same loop: every window marked lies below
// text.known(). When none passes, the text has ended and start is the first window past it.
Candidates scan_forward(const WindowFilter& filter, TerminatedText& text, Index s, Index m);

template <class Accept>
Index WindowFilter::next(const unsigned char* t, Index s, Index last, Accept accept) const {
  while (s <= last) {
    const Candidates c = scan_forward(*this, t, s, last);
    if (c.mask == 0) break;
    for (uint64_t mask = c.mask; mask; mask &= mask - 1) {
      const Index at = c.start + std::countr_zero(mask);
      if (accept(at)) return at;
    }
    s = c.start + (64 - std::countl_zero(c.mask));
  }
  return last + 1;
}

}  // namespace vondrel::text::two_way
