// SPDX-License-Identifier: MIT
#include "base/text/text_primitives.h"

#include <gtest/gtest.h>

#include <string>

namespace vondrel::text {
namespace {

// Takes a plain function pointer, so a lambda passed here must capture nothing. The text is copied
// into a string because the view would point into the local Output, which ends with this call.
std::string written(void (*fn)(Output&)) {
  Output out;
  fn(out);
  return std::string(out.view());
}

// Positions count from 1, and 0 means not found. A start below 1 searches from the first
// character, and a start past the end finds nothing. From 4 in "abcabc" the search begins at the
// second "a" and gives 6, counted from the start of the text and not from the search.
TEST(FindFrom, ClampsTheStartAndNeedsAPattern) {
  struct Case {
    const char* text;
    const char* pattern;
    int32_t start;
    int32_t want;
  };
  const Case cases[] = {
      {"abcabc", "c", 4, 6}, {"abcabc", "c", 0, 3},   {"abcabc", "c", -5, 3},
      {"abcabc", "c", 7, 0}, {"abcabc", "c", 100, 0}, {"abcabc", "", 1, 0},
      {"", "a", 1, 0},       {"abcabc", "abc", 2, 4}, {"abcabc", "bca", 1, 2},
      {"abc", "abcd", 1, 0}, {"abc", "c", 3, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_from(c.text, c.pattern, c.start), c.want)
        << c.text << " / " << c.pattern << " @" << c.start;
}

// A match uses up its characters: in "aaaaa" the pairs at 1 and 3 count and the fifth letter is
// left over, so the result is 2, where overlapping matches would give 4. An empty pattern counts
// as 0.
TEST(CountOccurrences, NonOverlappingFromTheLeft) {
  EXPECT_EQ(count_occurrences("aaaa", "aa"), 2);
  EXPECT_EQ(count_occurrences("aaaaa", "aa"), 2);
  EXPECT_EQ(count_occurrences("abab", "b"), 2);
  EXPECT_EQ(count_occurrences("abab", ""), 0);
  EXPECT_EQ(count_occurrences("", "a"), 0);
  EXPECT_EQ(count_occurrences("ab", "abc"), 0);
}

TEST(CountOccurrences, LongRunsStayLinear) {
  // Quadratic search would take minutes here.
  std::string text(50'000'000, 'a');
  std::string pattern(1000, 'a');
  // With the "b" last, a plain comparison from the left matches 999 letters at each start before
  // it fails, about 50 billion steps for this text.
  pattern.back() = 'b';
  EXPECT_EQ(count_occurrences(text, pattern), 0);
  EXPECT_EQ(find_from(text, pattern, 1), 0);
}

// Starts count from 1. A start of 0 is moved to 1 without shortening the count, so middle("Hello",
// 0, 2) still gives two characters. Negative counts give an empty text, and counts past the end
// stop there.
TEST(Parts, MiddleLeftRestTrim) {
  EXPECT_EQ(middle("Hello", 2, 3), "ell");
  EXPECT_EQ(middle("Hello", 0, 2), "He");
  EXPECT_EQ(middle("Hello", 9, 2), "");
  EXPECT_EQ(middle("Hello", 2, -1), "");
  EXPECT_EQ(middle("Hello", 5, 9), "o");
  EXPECT_EQ(left("Hello", 2), "He");
  EXPECT_EQ(left("Hello", 9), "Hello");
  EXPECT_EQ(left("Hello", -1), "");
  EXPECT_EQ(rest("Hello", 0), "Hello");
  EXPECT_EQ(rest("Hello", 5), "o");
  EXPECT_EQ(rest("Hello", 6), "");
  EXPECT_EQ(rest("Hello", 60), "");
  EXPECT_EQ(trim_spaces("  a b  "), "a b");
  // Spaces alone are trimmed: the tabs at both ends stay and shield the space between them.
  EXPECT_EQ(trim_spaces("\ta \t"), "\ta \t");
  EXPECT_EQ(trim_spaces("    "), "");
}

// The new text goes before the character at the position, so 3 gives "abXc". The highest useful
// position is the length plus one, here 4, which appends.
TEST(Insert, PositionIsClampedToTheText) {
  struct Case {
    int32_t position;
    const char* want;
  };
  const Case cases[] = {{1, "Xabc"}, {0, "Xabc"}, {-4, "Xabc"},
                        {3, "abXc"}, {4, "abcX"}, {99, "abcX"}};
  for (const Case& c : cases) {
    Output out;
    insert("abc", "X", c.position, out);
    EXPECT_EQ(out.view(), c.want) << c.position;
  }
}

TEST(Fields, AlignedCutAndPadded) {
  auto right = [](std::string_view t, int32_t w, Fill f) {
    Output out;
    right_aligned(t, w, f, out);
    return std::string(out.view());
  };
  auto leftf = [](std::string_view t, int32_t w, Fill f) {
    Output out;
    left_aligned(t, w, f, out);
    return std::string(out.view());
  };
  EXPECT_EQ(right("7", 3, Fill::of("0")), "007");
  // Too long a text keeps its left part even when aligned right: "123", not "345".
  EXPECT_EQ(right("12345", 3, Fill::of("0")), "123");
  EXPECT_EQ(leftf("ab", 4, Fill::of("*")), "ab**");
  // A null C string as fill means a space, unlike the empty fill below.
  EXPECT_EQ(leftf("ab", 4, Fill::of(static_cast<const char*>(nullptr))), "ab  ");
  EXPECT_EQ(leftf("ab", -3, Fill::of("*")), "");
  // An empty fill pads with NUL bytes: the text reads as cut to width, or as empty when padded
  // on the left.
  EXPECT_EQ(leftf("ab", 4, Fill::of(std::string_view("", 0))), std::string("ab\0\0", 4));
  // The length 4 is needed: built from the literal alone, the expected string would end at its
  // first NUL and be empty.
  EXPECT_EQ(right("ab", 4, Fill::of(std::string_view("", 0))), std::string("\0\0ab", 4));
  // A null text argument reaches a family as a view without an address: that fill is a space.
  EXPECT_EQ(leftf("ab", 4, Fill::of(std::string_view())), "ab  ");
  EXPECT_EQ(right(std::string_view(), 2, Fill::of("*")), "**");
}

TEST(Numbers, DecimalBinaryHex) {
  EXPECT_EQ(written([](Output& o) { decimal(-2147483648LL, o); }), "-2147483648");
  EXPECT_EQ(written([](Output& o) { decimal(0, o); }), "0");
  // This value has no positive counterpart in 64 bits, so a conversion that simply negates it
  // first would overflow.
  EXPECT_EQ(written([](Output& o) { decimal(INT64_MIN, o); }), "-9223372036854775808");
  EXPECT_EQ(written([](Output& o) { decimal(INT64_MAX, o); }), "9223372036854775807");
  EXPECT_EQ(written([](Output& o) { binary(5, Width::quad, o); }), "101");
  EXPECT_EQ(written([](Output& o) { binary(0, Width::quad, o); }), "0");
  // Negative numbers show their two's complement bits at the given width: -1 is 64 ones as a quad
  // and 32 as a long_.
  EXPECT_EQ(written([](Output& o) { binary(-1, Width::quad, o); }), std::string(64, '1'));
  EXPECT_EQ(written([](Output& o) { binary(-1, Width::long_, o); }), std::string(32, '1'));
  EXPECT_EQ(written([](Output& o) { hex(10, Width::byte, o); }), "A");
  EXPECT_EQ(written([](Output& o) { hex(0, Width::byte, o); }), "0");
  // The width cuts from the top: of the nine set bits in 0x1FF the low eight remain, giving "FF".
  EXPECT_EQ(written([](Output& o) { hex(0x1FF, Width::byte, o); }), "FF");
  EXPECT_EQ(written([](Output& o) { hex(-1, Width::quad, o); }), "FFFFFFFFFFFFFFFF");
}

// Blanks, a sign and a base mark ("$" for hex, "%" for binary) may come before the digits, in this
// order. Reading ends at the first character that is no digit of the base: "%102" stops at the 2
// and gives binary 10, which is 2, and "- 7" stops at the blank and gives 0.
TEST(ParseInteger, SignsBasesAndWrapAround) {
  struct Case {
    const char* text;
    int64_t want;
  };
  // In the last case, twenty nines less five times 2^64 leave 7766279631452241919, which is below
  // 2^63 and so stays positive.
  const Case cases[] = {
      {"  -12ab", -12},
      {"$1f", 31},
      {"%101", 5},
      {"+7", 7},
      {"- 7", 0},
      {"abc", 0},
      {"", 0},
      {"\t 42", 42},
      {"-$10", -16},
      {"%102", 2},
      {"$FfZ", 255},
      // 10^20 wraps around in 64 bits.
      {"99999999999999999999", static_cast<int64_t>(7766279631452241919ULL)},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_integer(c.text), c.want) << c.text;
}

// The count limits the comparison but does not reach past a text's end: with 9, "abd" and "abc"
// are decided by their third character. A text that ends first sorts lower.
TEST(PrefixCompare, LikeStrncmpReducedToSign) {
  EXPECT_EQ(prefix_compare("abc", "abd", 2), 0);
  EXPECT_EQ(prefix_compare("abc", "abd", 3), -1);
  EXPECT_EQ(prefix_compare("abd", "abc", 9), 1);
  EXPECT_EQ(prefix_compare("ab", "abc", 3), -1);
  EXPECT_EQ(prefix_compare("x", "y", 0), 0);
  // As a signed char 0xff would be -1, below "a" at 97, and the result would turn to -1.
  EXPECT_EQ(prefix_compare("\xff", "a", 1), 1);  // unsigned bytes
}

}  // namespace
}  // namespace vondrel::text
