// The last occurrence of a pattern, by the two-way algorithm of Crochemore and Perrin run from the
// end of the text: it is the forward algorithm applied to the reversed text and the reversed
// pattern, with every index mapped back so that no reversed copy of the text is made. Two-way
// compares at most 2n text bytes in all, whatever the pattern, and needs O(1) memory beyond a
// reversed copy of the pattern. Two speed-ups keep that bound: windows that cannot match are
// skipped by a vector scan that checks two bytes of the pattern at once (chosen to differ, so that
// a long run of one byte never passes), and runs of pattern bytes are compared eight at a time.
#include "text/reverse_search.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string.h>  // memrchr

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vondrel::text {

namespace {

using Index = std::ptrdiff_t;

static_assert(std::endian::native == std::endian::little, "last_difference reads words little-endian");

// The maximal suffix of x[0..m) under the byte order, or under the opposite order when
// `opposite` is set. Returns the index just before the suffix (-1 when it is all of x) and sets
// the suffix's period.
Index maximal_suffix(const unsigned char* x, Index m, bool opposite, Index& period) {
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

// The highest k in [0, top] with a[k] != b[k], or -1 when the two runs are equal.
Index last_difference(const unsigned char* a, const unsigned char* b, Index top) {
  Index end = top + 1;
  while (end >= 8) {
    uint64_t u, v;
    std::memcpy(&u, a + end - 8, 8);
    std::memcpy(&v, b + end - 8, 8);
    if (uint64_t d = u ^ v) return end - 8 + (63 - std::countl_zero(d)) / 8;
    end -= 8;
  }
  while (end > 0) {
    --end;
    if (a[end] != b[end]) return end;
  }
  return -1;
}

// Two bytes every window must hold: x[near] at offset near and x[far] at offset far. They differ
// wherever the pattern has two different bytes.
struct WindowFilter {
  Index near, far;
  unsigned char a, b;

  WindowFilter(const unsigned char* x, Index m) : near(0), far(m - 1) {
    for (Index k = 1; k < m; ++k) {
      if (x[k] != x[0]) {
        far = k;
        break;
      }
    }
    a = x[near];
    b = x[far];
  }

  bool passes(const unsigned char* window) const { return window[near] == a && window[far] == b; }

  // The highest window start at or below s that passes, or -1.
  Index previous(const unsigned char* t, Index s) const {
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
    for (; s >= 15; s -= 16) {
      const unsigned char* base = t + s - 15;
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + near));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + far));
      unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb))));
      if (mask) return s - 15 + (31 - std::countl_zero(mask));
    }
#endif
    for (; s >= 0; --s)
      if (passes(t + s)) return s;
    return -1;
  }
};

}  // namespace

std::size_t find_last_offset(std::string_view text, std::string_view pattern) {
  constexpr std::size_t npos = std::string_view::npos;
  const Index n = static_cast<Index>(text.size()), m = static_cast<Index>(pattern.size());
  if (m == 0 || m > n) return npos;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* x = reinterpret_cast<const unsigned char*>(pattern.data());
  if (m == 1) {
    const void* hit = ::memrchr(t, x[0], static_cast<std::size_t>(n));
    return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - t) : npos;
  }

  // Critical factorization of the reversed pattern r: r = r[0..ell] r[ell+1..m). In the original
  // pattern that is x = x[0..split) x[split..m) with split = m - 1 - ell: the "right" part that
  // two-way compares first is x[0..split), read from its high end down, and the "left" part is
  // x[split..m).
  const std::string reversed(pattern.rbegin(), pattern.rend());
  const auto* r = reinterpret_cast<const unsigned char*>(reversed.data());
  Index period_a, period_b;
  const Index ell_a = maximal_suffix(r, m, false, period_a);
  const Index ell_b = maximal_suffix(r, m, true, period_b);
  const Index ell = ell_a > ell_b ? ell_a : ell_b;
  Index period = ell_a > ell_b ? period_a : period_b;
  const Index split = m - 1 - ell;
  const bool periodic = std::memcmp(r, r + period, static_cast<std::size_t>(ell + 1)) == 0;

  // With nothing remembered from the previous window, jump straight to the next (lower) window
  // that passes the filter; the windows passed over cannot match.
  const WindowFilter filter(x, m);
  auto skip = [&](Index& s) {
    if (filter.passes(t + s)) return true;
    s = filter.previous(t, s - 1);
    return s >= 0;
  };

  Index s = n - m;  // start of the window in the text; it only moves down
  if (periodic) {
    // `known`: the bytes x[known..m) of the window are already known to match (the pattern has
    // moved by its period over a window that matched there); m when nothing is known.
    Index known = m;
    while (s >= 0) {
      if (known == m && !skip(s)) return npos;
      const Index top = (known < split ? known : split) - 1;
      const Index k = last_difference(x, t + s, top);
      if (k >= 0) {
        s -= split - k;
        known = m;
        continue;
      }
      if (known <= split ||
          std::memcmp(x + split, t + s + split, static_cast<std::size_t>(known - split)) == 0)
        return static_cast<std::size_t>(s);
      s -= period;
      known = period;
    }
  } else {
    period = (ell + 1 > m - ell - 1 ? ell + 1 : m - ell - 1) + 1;
    while (s >= 0) {
      if (!skip(s)) return npos;
      const Index k = last_difference(x, t + s, split - 1);
      if (k >= 0) {
        s -= split - k;
        continue;
      }
      if (std::memcmp(x + split, t + s + split, static_cast<std::size_t>(m - split)) == 0)
        return static_cast<std::size_t>(s);
      s -= period;
    }
  }
  return npos;
}

}  // namespace vondrel::text
