#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/text_primitives.h"
#include "support/search_patterns.h"

namespace {

using vondrel::text::find_offset;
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

}  // namespace
