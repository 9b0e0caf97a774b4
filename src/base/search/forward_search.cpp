// SPDX-License-Identifier: MIT
// The first occurrence of a pattern, by the two-way algorithm of Crochemore and Perrin: the right
// part of the pattern's critical factorization is compared first, from its low end, and a mismatch
// there shifts the window past the bytes that matched; only a match of the right part compares the
// left one. Windows that cannot match are passed over by the vector filter of two_way.h, and runs
// of pattern bytes are compared eight at a time.
//
// The search runs over a text of known length or over a terminated one, whose zero the filter
// looks for as it goes (window_scan.h); the two kinds of text below say where the windows end.
#include "base/search/forward_search.h"

#include <cstdint>
#include <cstring>

#include "base/search/two_way.h"

namespace vondrel::text {

namespace {

using two_way::Index;
using two_way::WindowFilter;
constexpr std::size_t npos = std::string_view::npos;

// A text of n bytes.
struct KnownText {
  const unsigned char* t;
  Index n, m;

  // Whether the window at s lies inside the text.
  bool holds(Index s) const { return s <= n - m; }
  // Bytes known to lie inside the text.
  Index reach() const { return n; }
  // The lowest window from s that passes the filter and that `accept` takes, or one past the
  // text's last window.
  template <class Accept>
  Index next(const WindowFilter& filter, Index s, Accept accept) const {
    return filter.next(t, s, n - m, accept);
  }
};

// A text up to its first zero byte, read as far as the windows asked about.
struct OpenText {
  TerminatedText& text;
  const unsigned char* t;
  Index m;

  bool holds(Index s) const { return text.reaches(static_cast<std::size_t>(s + m)); }
  Index reach() const { return text.known(); }
  template <class Accept>
  Index next(const WindowFilter& filter, Index s, Accept accept) const {
    for (;;) {
      const two_way::Candidates c = two_way::scan_forward(filter, text, s, m);
      if (c.mask == 0) return c.start;
      for (uint64_t mask = c.mask; mask; mask &= mask - 1) {
        const Index at = c.start + std::countr_zero(mask);
        if (accept(at)) return at;
      }
      s = c.start + (64 - std::countl_zero(c.mask));
    }
  }
};

// A pattern of at most eight bytes is compared as one word at every window that passes the
// filter: constant work per window, and no setup beyond the filter. The filter is anchored at the
// byte the pattern holds least often (the last such), which is where a nearly-matching pattern
// usually differs from a run or a repeated piece of text. The first window is tried before
// anything else, which is where a loop over dense matches finds the next.
//
// Both searches offer each occurrence from `from` on to `stop`, in order, and return the first it
// takes (true), or -1 when the text holds no further occurrence.
template <class Text, class Stop>
Index each_short(const Text& text, const unsigned char* x, Index m, Index from, Stop stop) {
  const unsigned char* t = text.t;
  uint64_t want = 0;
  for (Index k = 0; k < m; ++k) want |= uint64_t{x[k]} << (8 * k);
  const uint64_t mask = m == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * m)) - 1;
  auto matches = [&](Index s) {
    if (s + 8 > text.reach()) return std::memcmp(t + s, x, static_cast<std::size_t>(m)) == 0;
    uint64_t window;
    std::memcpy(&window, t + s, 8);
    return ((window ^ want) & mask) == 0;
  };
  if (!text.holds(from)) return -1;
  if (matches(from) && stop(from)) return from;
  Index anchor = m - 1, fewest = m + 1;
  for (Index k = m - 1; k >= 0; --k) {
    Index times = 0;
    for (Index j = 0; j < m; ++j) times += x[j] == x[k];
    if (times < fewest) {
      fewest = times;
      anchor = k;
    }
  }
  const WindowFilter filter(x, m, anchor);
  for (Index s = from + 1;; ++s) {
    s = text.next(filter, s, matches);
    if (!text.holds(s)) return -1;
    if (stop(s)) return s;
  }
}

// After an occurrence the window moves on as after a match of the right part and a mismatch of
// the left one: by the period, which no two occurrences are closer than.
template <class Text, class Stop>
Index each_long(const Text& text, const unsigned char* x, Index m, Index from, Stop stop) {
  const unsigned char* t = text.t;
  const two_way::Factorization f = two_way::factorize(x, m);
  const Index split = f.split, period = f.period;
  const WindowFilter filter(x, m, split);

  // With nothing remembered from the previous window, jump straight to the next window that
  // passes the filter; the windows passed over cannot match. Called for windows inside the text.
  auto skip = [&](Index& s) {
    if (filter.passes(t + s)) return true;
    s = text.next(filter, s + 1, [](Index) { return true; });
    return text.holds(s);
  };

  Index s = from;  // start of the window in the text; it only moves up
  if (f.periodic) {
    // `known`: the bytes x[0..known) of the window are already known to match (the pattern has
    // moved by its period over a window that matched there); 0 when nothing is known.
    Index known = 0;
    while (text.holds(s)) {
      if (known == 0 && !skip(s)) return -1;
      const Index k = two_way::first_difference(x, t + s, known > split ? known : split, m);
      if (k < m) {
        s += k - split + 1;
        known = 0;
        continue;
      }
      if ((known >= split ||
           std::memcmp(x + known, t + s + known, static_cast<std::size_t>(split - known)) == 0) &&
          stop(s))
        return s;
      s += period;
      known = m - period;
    }
  } else {
    while (text.holds(s)) {
      if (!skip(s)) return -1;
      const Index k = two_way::first_difference(x, t + s, split, m);
      if (k < m) {
        s += k - split + 1;
        continue;
      }
      if (std::memcmp(x, t + s, static_cast<std::size_t>(split)) == 0 && stop(s)) return s;
      s += period;
    }
  }
  return -1;
}

template <class Text, class Stop>
std::size_t each_offset(const Text& text, std::string_view pattern, std::size_t from, Stop stop) {
  const auto* x = reinterpret_cast<const unsigned char*>(pattern.data());
  const Index m = static_cast<Index>(pattern.size());
  const Index at = m <= 8 ? each_short(text, x, m, static_cast<Index>(from), stop)
                          : each_long(text, x, m, static_cast<Index>(from), stop);
  return at < 0 ? npos : static_cast<std::size_t>(at);
}

template <class Text>
std::size_t first_offset(const Text& text, std::string_view pattern, std::size_t from) {
  return each_offset(text, pattern, from, [](Index) { return true; });
}

}  // namespace

std::size_t find_first_offset(std::string_view text, std::string_view pattern, std::size_t from) {
  if (pattern.empty() || from > text.size() || text.size() - from < pattern.size()) return npos;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  if (pattern.size() == 1) {
    const void* hit = std::memchr(t + from, pattern[0], text.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - t) : npos;
  }
  return first_offset(
      KnownText{t, static_cast<Index>(text.size()), static_cast<Index>(pattern.size())}, pattern,
      from);
}

std::size_t find_first_offset(TerminatedText& text, std::string_view pattern, std::size_t from) {
  if (pattern.empty() || !text.reaches(from + pattern.size())) return npos;
  // A short text is read whole by the first look ahead, and searched as one of known length.
  if (text.ended()) return find_first_offset(text.view(), pattern, from);
  return first_offset(OpenText{text, text.bytes(), static_cast<Index>(pattern.size())}, pattern,
                      from);
}

std::size_t find_each_offset(TerminatedText& text, std::string_view pattern,
                             const EachOccurrence& stop) {
  if (pattern.empty() || !text.reaches(pattern.size())) return npos;
  auto take = [&](Index s) { return stop(static_cast<std::size_t>(s)); };
  if (text.ended()) {
    const std::string_view whole = text.view();
    return each_offset(KnownText{text.bytes(), static_cast<Index>(whole.size()),
                                 static_cast<Index>(pattern.size())},
                       pattern, 0, take);
  }
  return each_offset(OpenText{text, text.bytes(), static_cast<Index>(pattern.size())}, pattern, 0,
                     take);
}

}  // namespace vondrel::text
