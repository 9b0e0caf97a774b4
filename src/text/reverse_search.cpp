// The last occurrence of a pattern, by the two-way algorithm of Crochemore and Perrin run from the
// end of the text: it is the forward algorithm applied to the reversed text and the reversed
// pattern, with every index mapped back so that neither reversed copy of the text is made. Two-way
// compares at most 2n text bytes in all, whatever the pattern, and needs O(1) memory beyond a
// reversed copy of the pattern. Two speed-ups keep that bound: windows that cannot match are
// skipped with memrchr, and runs of pattern bytes are compared eight at a time.
#include "text/reverse_search.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string.h>  // memrchr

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

  // Every window starting at s needs t[s + split - 1] == first; with nothing remembered from the
  // previous window, jump straight to the next (lower) window that has it.
  const unsigned char first = x[split - 1];
  const unsigned char* probe = t + split - 1;
  auto skip = [&](Index& s) {
    const void* hit = ::memrchr(probe, first, static_cast<std::size_t>(s));
    if (!hit) return false;
    s = static_cast<const unsigned char*>(hit) - probe;
    return true;
  };

  Index s = n - m;  // start of the window in the text; it only moves down
  if (periodic) {
    // `known`: the bytes x[known..m) of the window are already known to match (the pattern has
    // moved by its period over a window that matched there); m when nothing is known.
    Index known = m;
    while (s >= 0) {
      if (known == m && probe[s] != first && !skip(s)) return npos;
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
      if (probe[s] != first && !skip(s)) return npos;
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
