// The first occurrence of a pattern, by the two-way algorithm of Crochemore and Perrin: the right
// part of the pattern's critical factorization is compared first, from its low end, and a mismatch
// there shifts the window past the bytes that matched; only a match of the right part compares the
// left one. Windows that cannot match are passed over by the vector filter of two_way.h, and runs
// of pattern bytes are compared eight at a time.
#include "base/search/forward_search.h"

#include <cstdint>
#include <cstring>

#include "base/search/two_way.h"

namespace vondrel::text {

std::size_t find_first_offset(std::string_view text, std::string_view pattern) {
  using two_way::Index;
  constexpr std::size_t npos = std::string_view::npos;
  const Index n = static_cast<Index>(text.size()), m = static_cast<Index>(pattern.size());
  if (m == 0 || m > n) return npos;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* x = reinterpret_cast<const unsigned char*>(pattern.data());
  if (m == 1) {
    const void* hit = std::memchr(t, x[0], static_cast<std::size_t>(n));
    return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - t) : npos;
  }

  const Index last = n - m;  // the last window start

  // A pattern of at most eight bytes is compared as one word at every window that passes the
  // filter: constant work per window, and no setup beyond the filter. The filter is anchored at
  // the byte the pattern holds least often (the last such), which is where a nearly-matching
  // pattern usually differs from a run or a repeated piece of text. The first window is tried
  // before anything else, which is where a loop over dense matches finds the next.
  if (m <= 8) {
    uint64_t want = 0;
    for (Index k = 0; k < m; ++k) want |= uint64_t{x[k]} << (8 * k);
    const uint64_t mask = m == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * m)) - 1;
    auto matches = [&](Index s) {
      if (s + 8 > n) return std::memcmp(t + s, x, static_cast<std::size_t>(m)) == 0;
      uint64_t window;
      std::memcpy(&window, t + s, 8);
      return ((window ^ want) & mask) == 0;
    };
    if (matches(0)) return 0;
    Index anchor = m - 1, fewest = m + 1;
    for (Index k = m - 1; k >= 0; --k) {
      Index times = 0;
      for (Index j = 0; j < m; ++j) times += x[j] == x[k];
      if (times < fewest) {
        fewest = times;
        anchor = k;
      }
    }
    const two_way::WindowFilter filter(x, m, anchor);
    const Index s = filter.next(t, 1, last, matches);
    return s <= last ? static_cast<std::size_t>(s) : npos;
  }

  const two_way::Factorization f = two_way::factorize(x, m);
  const Index split = f.split, period = f.period;
  const two_way::WindowFilter filter(x, m, split);

  // With nothing remembered from the previous window, jump straight to the next window that
  // passes the filter; the windows passed over cannot match.
  auto skip = [&](Index& s) {
    if (filter.passes(t + s)) return true;
    s = filter.next(t, s + 1, last);
    return s <= last;
  };

  Index s = 0;  // start of the window in the text; it only moves up
  if (f.periodic) {
    // `known`: the bytes x[0..known) of the window are already known to match (the pattern has
    // moved by its period over a window that matched there); 0 when nothing is known.
    Index known = 0;
    while (s <= last) {
      if (known == 0 && !skip(s)) return npos;
      const Index k = two_way::first_difference(x, t + s, known > split ? known : split, m);
      if (k < m) {
        s += k - split + 1;
        known = 0;
        continue;
      }
      if (known >= split ||
          std::memcmp(x + known, t + s + known, static_cast<std::size_t>(split - known)) == 0)
        return static_cast<std::size_t>(s);
      s += period;
      known = m - period;
    }
  } else {
    while (s <= last) {
      if (!skip(s)) return npos;
      const Index k = two_way::first_difference(x, t + s, split, m);
      if (k < m) {
        s += k - split + 1;
        continue;
      }
      if (std::memcmp(x, t + s, static_cast<std::size_t>(split)) == 0)
        return static_cast<std::size_t>(s);
      s += period;
    }
  }
  return npos;
}

}  // namespace vondrel::text
