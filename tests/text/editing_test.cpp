// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "vondrel.h"

namespace {

TEST(InsertStr, PositionIsClampedToTheText) {
  struct Case {
    int32_t position;
    const char* want;
  };
  // Positions count from 1 and the new text goes in front of that byte. Anything below 1 acts as
  // 1, and anything past the end appends, so 4 and 10 both give "abcX".
  const Case cases[] = {{2, "aXbc"}, {1, "Xabc"}, {0, "Xabc"}, {-3, "Xabc"},
                        {3, "abXc"}, {4, "abcX"}, {10, "abcX"}};
  for (const Case& c : cases) EXPECT_STREQ(InsertStr("abc", "X", c.position), c.want) << c.position;
  EXPECT_STREQ(InsertStr(nullptr, "X", 5), "X");
  EXPECT_STREQ(InsertStr("abc", nullptr, 2), "abc");
}

TEST(LsetStr, PadsOrCutsToTheWidth) {
  EXPECT_STREQ(LsetStr("abc", 5, "*"), "abc**");
  EXPECT_STREQ(LsetStr("abcdef", 3, "*"), "abc");
  // An empty fill only cuts: no zero bytes are counted behind the text.
  EXPECT_STREQ(LsetStr("abc", 5, ""), "abc");
  // EXPECT_STREQ stops at the first zero byte and would not notice zeros behind the text, so the
  // length is checked too. It belongs to the latest result and has to be read before the next
  // call.
  EXPECT_EQ(vondrel_result_length(), 3u);
  EXPECT_STREQ(LsetStr("abcdef", 4, ""), "abcd");
  EXPECT_EQ(vondrel_result_length(), 4u);
  EXPECT_STREQ(LsetStr("abc", -1, "*"), "");
  // Just the first byte of the fill is repeated: "xy" over a width of 3 gives "xxx", not "xyx".
  EXPECT_STREQ(LsetStr("", 3, "xy"), "xxx");
}

TEST(MidStr, ReplacesOneByte) {
  struct Case {
    const char* text;
    int32_t position;
    const char* replacement;
    const char* want;
  };
  // For the five bytes of "Hello", position 6 appends and 7 changes nothing, as do 0 and below. Of
  // a longer replacement the first byte is used. An empty one cuts the text from that position on,
  // so position 3 leaves "He", and a null one acts the same way.
  const Case cases[] = {
      {"Hello", 1, "J", "Jello"},  {"Hello", 5, "!", "Hell!"},
      {"Hello", 6, "!", "Hello!"}, {"Hello", 7, "!", "Hello"},
      {"Hello", 3, "", "He"},      {"Hello", 2, "xyz", "Hxllo"},
      {"", 1, "a", "a"},           {"Hello", 0, "!", "Hello"},
      {"Hello", -1, "!", "Hello"}, {"Hello", 1000, "!", "Hello"},
      {"Hello", 6, "", "Hello"},   {"Hello", 1, nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(MidStr(c.text, c.position, c.replacement), c.want) << c.text << " @" << c.position;
}

TEST(MidStr, LongTextsBehaveAsShortOnes) {
  std::string text(5000, 'x');
  std::string want = text;
  // Position 3000 counts from 1, so it is index 2999 here. Likewise the cut at 1200 below keeps
  // 1199 bytes.
  want[2999] = 'y';
  EXPECT_EQ(MidStr(text.c_str(), 3000, "y"), want);
  EXPECT_EQ(MidStr(text.c_str(), 5001, "y"), text + "y");
  EXPECT_EQ(MidStr(text.c_str(), 5002, "y"), text);
  EXPECT_EQ(MidStr(text.c_str(), 1200, ""), text.substr(0, 1199));
}

TEST(RemoveStr, RemovesLeftmostWithoutSearchingAgain) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* want;
  };
  // Removing "bc" from "abbcc" joins the rest into "abc", which holds a new "bc" that must stay.
  // In "aaa" the leftmost "aa" goes and a single "a" remains. Matching respects case.
  const Case cases[] = {
      {"Hello World", "o", "Hell Wrld"},
      {"ABC", "b", "ABC"},
      {"aaa", "aa", "a"},
      {"abc", "", "abc"},
      {"", "a", ""},
      {"abcbcd", "bc", "ad"},
      {"abbcc", "bc", "abc"},
      {"abc", "abc", ""},
      {"xabcabcx", "abc", "xx"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(RemoveStr(c.text, c.pattern), c.want) << c.text << " / " << c.pattern;
}

TEST(ReverseStr, ReversesEveryByte) {
  EXPECT_STREQ(ReverseStr("abc"), "cba");
  EXPECT_STREQ(ReverseStr(""), "");
  std::string all;
  // Zero is left out because it would end the C text. The remaining 255 values include those above
  // 127, which are negative where char is signed.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);  // longer than a word, odd length
  EXPECT_EQ(ReverseStr(all.c_str()), std::string(all.rbegin(), all.rend()));
}

TEST(StrField, FieldsBySeparator) {
  struct Case {
    const char* text;
    int32_t index;
    const char* separator;
    const char* want;
  };
  // Fields count from 1, and an index outside them gives an empty text. Separators are matched
  // from the left, so "a:::b" splits at the first two colons and leaves ":b". An empty separator
  // makes the whole text field 1.
  const Case cases[] = {
      {"a,b,c", 1, ",", "a"},    {"a,b,c", 2, ",", "b"},    {"a,b,c", 3, ",", "c"},
      {"a,b,c", 4, ",", ""},     {"a,b,c", 0, ",", ""},     {"a,b,c", -1, ",", ""},
      {"a::b::c", 2, "::", "b"}, {"a::b::c", 3, "::", "c"}, {"a:b::c", 1, "::", "a:b"},
      {"a,b", 1, "", "a,b"},     {"a,b", 2, "", ""},        {"a,,b", 2, ",", ""},
      {"a,,b", 3, ",", "b"},     {",a", 1, ",", ""},        {"a,", 2, ",", ""},
      {"a:::b", 2, "::", ":b"},  {"", 1, ",", ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(StrField(c.text, c.index, c.separator), c.want)
        << c.text << " #" << c.index << " by " << c.separator;
}

TEST(FormatNumber, GroupsByCountFromTheRight) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Bytes are counted in threes from the right, whether or not they are digits. The four bytes of
  // "-123" become "-,123", and the seven of "1234.56" split as 1, 234 and .56.
  const Case cases[] = {
      {"1234567", "1,234,567"},        {"123", "123"}, {"1234", "1,234"},     {"-123", "-,123"},
      {"1234.56", "1,234,.56"},        {"", ""},       {"123456", "123,456"}, {"12", "12"},
      {"1234567890", "1,234,567,890"},
  };
  for (const Case& c : cases) EXPECT_STREQ(FormatNumber(c.text), c.want) << c.text;
}

TEST(TextResults, NullArgumentsAreEmptyTexts) {
  EXPECT_STREQ(InsertStr(nullptr, nullptr, 1), "");
  EXPECT_STREQ(LsetStr(nullptr, 2, "-"), "--");
  // A null fill is no text at all: the field is padded with spaces, unlike an empty fill.
  EXPECT_STREQ(LsetStr("ab", 3, nullptr), "ab ");
  // A null text has length 0, so position 1 is the place just past its end and the byte is
  // appended.
  EXPECT_STREQ(MidStr(nullptr, 1, "a"), "a");
  EXPECT_STREQ(RemoveStr(nullptr, "a"), "");
  EXPECT_STREQ(RemoveStr("ab", nullptr), "ab");
  EXPECT_STREQ(ReverseStr(nullptr), "");
  EXPECT_STREQ(StrField(nullptr, 1, ","), "");
  EXPECT_STREQ(StrField("a,b", 1, nullptr), "a,b");
  EXPECT_STREQ(FormatNumber(nullptr), "");
  EXPECT_STREQ(HexToString(nullptr), "");
  EXPECT_STREQ(StringToHex(nullptr), "");
}

TEST(TextResults, ArgumentsMayBeThePreviousResult) {
  // The result area is rewritten by the call that reads it.
  const char* r = InsertStr("abc", "X", 2);
  // Both arguments point at "aXbc" in the area this call writes to. The doubled text comes out
  // right only if neither is overwritten before it has been read.
  EXPECT_STREQ(InsertStr(r, r, 1), "aXbcaXbc");
  r = ReverseStr("abcdefghijk");
  // The pattern points into the middle of the text: r is "kjihgfedcba" and r + 3 is "hgfedcba", so
  // removing it leaves "kji".
  EXPECT_STREQ(RemoveStr(r, r + 3), "kji");
}

}  // namespace
