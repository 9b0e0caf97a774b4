// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/search/reverse_search.h"
#include "base/text/terminated_text.h"
#include "base/text/text_primitives.h"
#include "support/guard_page.h"
#include "support/search_patterns.h"
#include "support/vector_paths.h"

namespace {

using vondrel::text::count_occurrences;
using vondrel::text::find_last_offset;
using vondrel::text::find_offset;
using vondrel::text::TerminatedText;
constexpr std::size_t npos = std::string::npos;

std::size_t naive_first(const std::string& text, const std::string& pattern, std::size_t from) {
  for (std::size_t s = from; s + pattern.size() <= text.size(); ++s)
    if (text.compare(s, pattern.size(), pattern) == 0) return s;
  return npos;
}

// Short texts over small alphabets put matches, near misses and both ends of the text (where the
// vector filter hands over to its byte loop) in every position; the high byte catches a signed
// compare.
TEST(FindOffset, AgreesWithANaiveScanOnRandomTexts) {
  std::mt19937 rng(20261222);
  const std::string alphabets[] = {"ab,", "ab", "a\xff", "abc"};
  for (int round = 0; round < 40000; ++round) {
    const std::string& alphabet = alphabets[round % 4];
    std::string text(rng() % 90, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    std::string pattern;
    if (!text.empty() && rng() % 2) {
      std::size_t at = rng() % text.size();
      pattern = text.substr(at, 1 + rng() % 12);
      if (rng() % 3 == 0) pattern[rng() % pattern.size()] = alphabet[rng() % alphabet.size()];
    } else {
      pattern.resize(1 + rng() % 12);
      for (char& c : pattern) c = alphabet[rng() % alphabet.size()];
    }
    const std::size_t from = rng() % (text.size() + 2);
    ASSERT_EQ(find_offset(text, pattern, from), naive_first(text, pattern, from))
        << "text \"" << text << "\" pattern \"" << pattern << "\" from " << from;
  }
}

// Periodic patterns and patterns one byte off a period, over texts built from their own pieces:
// long partial matches drive both branches of the search through its shifts and what it remembers
// of the previous window, where an off-by-one would skip an occurrence.
TEST(FindOffset, PeriodicAndNearlyMatchingPatterns) {
  std::mt19937 rng(424242);
  const std::vector<std::string> patterns = vondrel::test::hard_patterns();
  // Patterns of a short period, from the eight-byte limit of the word compare upwards, over
  // repetitions of that period with a byte or two changed.
  for (int round = 0; round < 20000; ++round) {
    std::string base(1 + rng() % 4, ' ');
    for (char& c : base) c = "ab"[rng() % 2];
    std::string pattern;
    while (pattern.size() < 9 + rng() % 24) pattern += base[pattern.size() % base.size()];
    if (rng() % 2) pattern[rng() % pattern.size()] ^= 3;
    std::string text;
    while (text.size() < 60) text += base;
    for (int k = 1 + rng() % 2; k > 0; --k) text[rng() % text.size()] ^= 3;
    const std::size_t from = rng() % 20;
    ASSERT_EQ(find_offset(text, pattern, from), naive_first(text, pattern, from))
        << "pattern " << pattern << "\ntext " << text;
  }
  for (const std::string& pattern : patterns) {
    for (int round = 0; round < 60; ++round) {
      const std::string text = vondrel::test::text_of_pieces(pattern, rng);
      const std::size_t from = rng() % 50;
      ASSERT_EQ(find_offset(text, pattern, from), naive_first(text, pattern, from))
          << "pattern " << pattern << "\ntext " << text;
    }
  }
}

TEST(FindOffset, LongRunsOfOneByte) {
  // Quadratic work would take minutes on these.
  std::string text(20'000'000, 'a');
  const std::string nearly = std::string(999, 'a') + "b";
  const std::string reversed_nearly = "b" + std::string(999, 'a');
  EXPECT_EQ(find_offset(text, nearly), npos);
  EXPECT_EQ(find_offset(text, reversed_nearly), npos);
  EXPECT_EQ(find_offset(text, "aab"), npos);
  EXPECT_EQ(find_offset(text, std::string(1000, 'a'), 123), 123u);
  text[15'000'000] = 'b';
  EXPECT_EQ(find_offset(text, nearly), 15'000'000u - 999);
  EXPECT_EQ(find_offset(text, reversed_nearly), 15'000'000u);
  EXPECT_EQ(find_offset(text, std::string(1000, 'a'), 14'999'500), 15'000'001u);
}

// The searches of a terminated text, which find its zero as they go, on each vector path.
class TerminatedSearch : public vondrel::test::OnEachVectorPath {};

// Texts whose zero is the last byte before a guard page, so that a read past it faults, at
// lengths on both sides of what the first look ahead reads (where the scans' own search for the
// zero takes over) and so with the text's start at every alignment. Zero bytes lie in front of
// each text, where the aligned reads see them. The first occurrence from any start, the count and
// the last occurrence (found forwards, and from the end where occurrences come thick) agree with
// the searches of the same bytes of known length.
TEST_P(TerminatedSearch, AgreesWithTheSearchOfKnownLength) {
  vondrel::test::GuardedBytes memory;
  std::mt19937 rng(20261225);
  const std::string alphabets[] = {"ab", "a", "abc", "a\xff"};
  for (int round = 0; round < 12000; ++round) {
    const std::string& alphabet = alphabets[round % 4];
    std::string text((round % 3 == 0 ? 0 : 4000 + round % 3 * 100) + rng() % 200, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    std::string pattern(1 + rng() % (round % 5 == 0 ? 70 : 12), ' ');
    for (char& c : pattern) c = alphabet[rng() % alphabet.size()];
    if (rng() % 2 && text.size() >= pattern.size()) {
      // An occurrence at the very end, its last byte right before the zero.
      text.replace(text.size() - pattern.size(), pattern.size(), pattern);
    }
    const char* bytes = memory.at_end(text + '\0');
    const std::size_t from = rng() % (text.size() + 2);
    TerminatedText open(bytes);
    ASSERT_EQ(find_offset(open, pattern, from), find_offset(text, pattern, from))
        << "text \"" << text << "\" pattern \"" << pattern << "\" from " << from;
    TerminatedText again(bytes);
    ASSERT_EQ(count_occurrences(again, pattern), count_occurrences(text, pattern))
        << "text \"" << text << "\" pattern \"" << pattern << "\"";
    TerminatedText last(bytes);
    ASSERT_EQ(find_last_offset(last, pattern), find_last_offset(text, pattern))
        << "text \"" << text << "\" pattern \"" << pattern << "\"";
  }
}

// Bytes past the zero that complete an occurrence begun before it, with the zero at every offset
// of the scans' 64-byte blocks and past the first look ahead: nothing is found there, in either
// direction.
TEST_P(TerminatedSearch, NothingPastTheZeroCounts) {
  const std::string patterns[] = {"ab", "abcdefgh", "abcdefghijklmnopqrst",
                                  std::string(60, 'a') + "b"};
  for (const std::string& pattern : patterns) {
    for (std::size_t lead : {0, 1, 63, 300, 4000, 4096, 5000}) {
      for (std::size_t shift = 0; shift < 64; ++shift) {
        const std::size_t cut = 1 + shift % (pattern.size() - 1);
        const std::string head(lead + shift, 'x');
        const std::string cut_off =
            head + pattern.substr(0, cut) + '\0' + pattern.substr(cut) + pattern;
        TerminatedText open(cut_off.c_str());
        ASSERT_EQ(find_offset(open, pattern), npos) << pattern << " " << lead << "+" << shift;
        TerminatedText again(cut_off.c_str());
        ASSERT_EQ(count_occurrences(again, pattern), 0);
        TerminatedText backwards(cut_off.c_str());
        ASSERT_EQ(find_last_offset(backwards, pattern), npos);
        const std::string whole = head + pattern + '\0' + pattern;
        TerminatedText found(whole.c_str());
        ASSERT_EQ(count_occurrences(found, pattern), 1) << pattern << " " << lead << "+" << shift;
        TerminatedText last(whole.c_str());
        ASSERT_EQ(find_last_offset(last, pattern), head.size());
      }
    }
  }
}

// A long text is read once: the search meets its zero itself, and a search that finds its pattern
// early has read little more than the bytes up to it.
TEST_P(TerminatedSearch, ReadsAsFarAsItNeeds) {
  std::string text(1 << 20, 'a');
  text.replace(700'000, 5, "XYZZY");
  TerminatedText open(text.c_str());
  EXPECT_EQ(find_offset(open, "XYZZY"), 700'000u);
  EXPECT_FALSE(open.ended());
  EXPECT_LT(open.known(), 700'000 + 4096);
  EXPECT_EQ(find_offset(open, "XYZZY", 700'001), npos);
  EXPECT_TRUE(open.ended());
  EXPECT_EQ(open.known(), 1 << 20);
}

VONDREL_ON_EACH_VECTOR_PATH(TerminatedSearch);

}  // namespace
