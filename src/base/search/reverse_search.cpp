// SPDX-License-Identifier: MIT
// The last occurrence of a pattern, by the two-way algorithm of Crochemore and Perrin run from the
// end of the text: it is the forward algorithm applied to the reversed text and the reversed
// pattern, with every index mapped back so that no reversed copy of the text is made. Beyond a
// reversed copy of the pattern it needs O(1) memory; the filter and the word compares of
// two_way.h keep runs of one byte and nearly-matching patterns at memory speed.
#include "base/search/reverse_search.h"

#include <string.h>  // memrchr

#include <cstring>
#include <string>

#include "base/search/forward_search.h"
#include "base/search/two_way.h"

namespace vondrel::text {

std::size_t find_last_offset(std::string_view text, std::string_view pattern) {
  using two_way::Index;
  constexpr std::size_t npos = std::string_view::npos;
  const Index n = static_cast<Index>(text.size()), m = static_cast<Index>(pattern.size());
  if (m == 0 || m > n) return npos;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* x = reinterpret_cast<const unsigned char*>(pattern.data());
  if (m == 1) {
    const void* hit = ::memrchr(t, x[0], static_cast<std::size_t>(n));
    return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - t) : npos;
  }

  // Critical factorization of the reversed pattern r = r[0..f.split) r[f.split..m). In the
  // original pattern that is x = x[0..split) x[split..m) with split = m - f.split: the "right"
  // part that two-way compares first is x[0..split), read from its high end down, and the "left"
  // part is x[split..m).
  const std::string reversed(pattern.rbegin(), pattern.rend());
  const two_way::Factorization f =
      two_way::factorize(reinterpret_cast<const unsigned char*>(reversed.data()), m);
  const Index split = m - f.split, period = f.period;

  // With nothing remembered from the previous window, jump straight to the next (lower) window
  // that passes the filter; the windows passed over cannot match. The first byte compared is
  // x[split - 1].
  const two_way::WindowFilter filter(x, m, split - 1);
  auto skip = [&](Index& s) {
    if (filter.passes(t + s)) return true;
    s = filter.previous(t, s - 1);
    return s >= 0;
  };

  Index s = n - m;  // start of the window in the text; it only moves down
  if (f.periodic) {
    // `known`: the bytes x[known..m) of the window are already known to match (the pattern has
    // moved by its period over a window that matched there); m when nothing is known.
    Index known = m;
    while (s >= 0) {
      if (known == m && !skip(s)) return npos;
      const Index top = (known < split ? known : split) - 1;
      const Index k = two_way::last_difference(x, t + s, top);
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
    while (s >= 0) {
      if (!skip(s)) return npos;
      const Index k = two_way::last_difference(x, t + s, split - 1);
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

std::size_t find_last_offset(TerminatedText& text, std::string_view pattern) {
  // A text known whole already (a short one) is searched from its end.
  if (text.ended()) return find_last_offset(text.view(), pattern);
  if (pattern.empty()) return std::string_view::npos;
  // Each occurrence offered costs about as much as a few hundred bytes of scan. Where they come
  // thicker than one in a kilobyte, the last one is most likely near the end: the rest of the
  // text is then measured and searched from its end, which stays linear (every byte is read at
  // most three times) and finds it at once.
  std::size_t last = std::string_view::npos, found = 0;
  const std::size_t stopped = find_each_offset(text, pattern, [&](std::size_t at) {
    last = at;
    return ++found > 16 + at / 1024;
  });
  if (stopped == std::string_view::npos) return last;
  const std::size_t after = stopped + 1;
  const std::size_t back = find_last_offset(text.rest(after), pattern);
  return back == std::string_view::npos ? stopped : after + back;
}

}  // namespace vondrel::text
