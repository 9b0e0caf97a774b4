// SPDX-License-Identifier: MIT
// The window filter's scans on each vector path against a byte-by-byte check of every window.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/search/two_way.h"
#include "support/vector_paths.h"

namespace {

using vondrel::text::two_way::Index;
using vondrel::text::two_way::WindowFilter;

class WindowScan : public vondrel::test::OnEachVectorPath {};

// Texts from one to three letters (so that windows pass rarely, often or everywhere) and lengths
// on both sides of each path's step of 8, 16 and 32 windows; the high byte catches a signed
// compare. Every fourth window the forward scan's caller turns down, so that the scan resumes
// inside a block of candidates.
TEST_P(WindowScan, FindsThePassingWindowsAByteLoopFinds) {
  std::mt19937 rng(20261223);
  const std::string alphabets[] = {"ab", "a\xff", "abc", "a"};
  for (int round = 0; round < 6000; ++round) {
    const std::string& alphabet = alphabets[round % 4];
    std::string pattern(2 + rng() % 10, ' ');
    for (char& c : pattern) c = alphabet[rng() % alphabet.size()];
    const Index m = static_cast<Index>(pattern.size());
    std::string text(pattern.size() + rng() % 140, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const WindowFilter filter(reinterpret_cast<const unsigned char*>(pattern.data()), m,
                              static_cast<Index>(rng() % pattern.size()));
    const Index last = static_cast<Index>(text.size()) - m;
    const Index from = static_cast<Index>(rng() % (last + 1));

    auto accept = [](Index s) { return s % 4 != 3; };
    Index want_next = last + 1, want_previous = -1;
    for (Index s = from; s <= last && want_next > last; ++s)
      if (filter.passes(t + s) && accept(s)) want_next = s;
    for (Index s = from; s >= 0 && want_previous < 0; --s)
      if (filter.passes(t + s)) want_previous = s;

    ASSERT_EQ(filter.next(t, from, last, accept), want_next)
        << "text \"" << text << "\" pattern \"" << pattern << "\" from " << from;
    ASSERT_EQ(filter.previous(t, from), want_previous)
        << "text \"" << text << "\" pattern \"" << pattern << "\" from " << from;
  }
}

VONDREL_ON_EACH_VECTOR_PATH(WindowScan);

}  // namespace
