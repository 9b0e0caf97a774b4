// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/search/reverse_search.h"
#include "support/search_patterns.h"
#include "vondrel.h"

namespace {

// Checks the counting and searching exports, which report positions from 1 and give 0 when nothing
// matches, and also calls the backward search underneath directly. That function,
// find_last_offset, is held against a naive scan that gives offsets from 0 and npos for no match.
// Small tables fix the edge cases; generated patterns and a text of twenty million bytes then add
// long partial matches.
TEST(Counting, BothCountsAreNonOverlappingAndCaseSensitive) {
  struct Case {
    const char* text;
    const char* pattern;
    int32_t want;
  };
  const Case cases[] = {
      {"aaaa", "aa", 2},
      {"aaaaa", "aa", 2},
      {"abcabc", "bc", 2},
      {"aab", "ab", 1},
      {"abc", "", 0},
      {"", "a", 0},
      {"", "", 0},
      {"Abc", "a", 0},
      {"ab", "abc", 0},
      {"abab", "b", 2},
      {nullptr, "a", 0},
      {"a", nullptr, 0},
      {"\xff\x01\xff", "\xff", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountStr(c.text, c.pattern), c.want) << c.text << " / " << c.pattern;
    EXPECT_EQ(CountStrings(c.text, c.pattern), c.want) << c.text << " / " << c.pattern;
  }
}

TEST(FindStr, FirstOccurrenceFromTheStart) {
  struct Case {
    int32_t start;
    int32_t want;
  };
  // A match at the start position itself counts: 2 finds 2, while 3 moves on to 5. Starts below 1
  // search from 1.
  const Case cases[] = {{1, 2}, {2, 2}, {3, 5}, {5, 5}, {6, 0}, {7, 0}, {100, 0}, {0, 2}, {-7, 2}};
  for (const Case& c : cases) EXPECT_EQ(FindStr("abcabc", "bc", c.start), c.want) << c.start;
  EXPECT_EQ(FindStr("abcabc", "", 1), 0);
  EXPECT_EQ(FindStr("", "a", 1), 0);
  EXPECT_EQ(FindStr("abc", "C", 1), 0);
}

TEST(FindStringReverse, LastOccurrence) {
  struct Case {
    const char* text;
    const char* pattern;
    int32_t want;
  };
  // Overlapping places count here, so "aa" is last found in "aaa" at 2. An empty pattern is found
  // just past the end, unlike in FindStr, which gives 0.
  const Case cases[] = {
      {"abcabc", "bc", 5}, {"aaa", "aa", 2}, {"abc", "x", 0},       {"ab", "abc", 0},
      {"abc", "", 4},      {"", "", 1},      {nullptr, nullptr, 1}, {"", "a", 0},
      {"abc", "abc", 1},   {"abca", "a", 4}, {"xabcab", "ab", 5},   {"ABab", "AB", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindStringReverse(c.text, c.pattern), c.want) << c.text << " / " << c.pattern;
}

// The backward search has an algorithm of its own, and the forward one that finds the last
// occurrence of a C text goes on past every occurrence; these inputs drive both branches of each
// (patterns with and without a short period) through long partial matches and runs of
// occurrences, where an off-by-one in the shifts or the remembered prefix would skip one.
std::size_t naive_last(const std::string& text, const std::string& pattern) {
  // Without this the unsigned subtraction below would wrap.
  if (pattern.size() > text.size()) return std::string::npos;
  for (std::size_t s = text.size() - pattern.size() + 1; s-- > 0;)
    if (text.compare(s, pattern.size(), pattern) == 0) return s;
  return std::string::npos;
}

TEST(FindLastOffset, PeriodicAndNearlyMatchingPatterns) {
  std::mt19937 rng(20261222);
  const std::vector<std::string> patterns = vondrel::test::hard_patterns();
  for (const std::string& pattern : patterns) {
    for (int round = 0; round < 60; ++round) {
      const std::string text = vondrel::test::text_of_pieces(pattern, rng);
      const std::size_t want = naive_last(text, pattern);
      ASSERT_EQ(vondrel::text::find_last_offset(text, pattern), want)
          << "pattern " << pattern << "\ntext " << text;
      vondrel::text::TerminatedText forwards(text.c_str());
      ASSERT_EQ(vondrel::text::find_last_offset(forwards, pattern), want)
          << "pattern " << pattern << "\ntext " << text;
    }
  }
}

TEST(FindLastOffset, LongRunsOfOneByte) {
  // Quadratic work would take minutes on these.
  std::string text(20'000'000, 'a');
  // In a run of "a" this pattern fails only at its last byte and the reversed one only at its
  // first, so one of them is slow for a plain comparison in either direction.
  std::string nearly = std::string(999, 'a') + "b";
  std::string reversed_nearly = "b" + std::string(999, 'a');
  EXPECT_EQ(FindStringReverse(text.c_str(), nearly.c_str()), 0);
  EXPECT_EQ(FindStringReverse(text.c_str(), reversed_nearly.c_str()), 0);
  EXPECT_EQ(FindStringReverse(text.c_str(), std::string(1000, 'a').c_str()), 20'000'000 - 999);
  text[5000] = 'b';
  // The "b" at offset 5000 ends the match, which therefore begins 999 bytes earlier, at offset
  // 4001 or position 4002.
  EXPECT_EQ(FindStringReverse(text.c_str(), nearly.c_str()), 5000 - 999 + 1);
  EXPECT_EQ(FindStringReverse(text.c_str(), reversed_nearly.c_str()), 5000 + 1);
  EXPECT_EQ(CountStrings(text.c_str(), nearly.c_str()), 1);
}

}  // namespace
