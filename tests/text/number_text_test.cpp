// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "vondrel.h"

namespace {

// Checks the exports that test a text for a number or convert between bytes or integers and their
// hexadecimal or binary digits. Tables hold the edge cases, and a round trip through StringToHex
// and HexToString covers the byte values 1 to 255.
TEST(IsNumeric, LooksAtTheFirstByteOnly) {
  struct Case {
    const char* text;
    int32_t want;
  };
  const Case cases[] = {{"123", 1}, {"-x", 1},  {"1abc", 1}, {"9", 1},     {"+1", 0},
                        {" 1", 0},  {"abc", 0}, {"", 0},     {nullptr, 0}, {"\xb9", 0}};
  for (const Case& c : cases) EXPECT_EQ(IsNumeric(c.text), c.want) << c.text;
}

TEST(HexToString, PairsToBytes) {
  struct Case {
    const char* hex;
    const char* want;
  };
  // A last digit without a partner is dropped, so "414" gives "A". In "410042" the middle pair
  // makes a zero byte, where the comparison stops reading.
  const Case cases[] = {
      {"48656C6C6F", "Hello"},
      {"48656c6c6f", "Hello"},
      {"414", "A"},
      {"4100", "A"},
      {"410042", "A"},
      {"", ""},
      {"4", ""},
      {"FF0a", "\xff\n"},
      // Bytes that are not hex digits still count: a space reads as 9, "G" as 7.
      {" 1", "\x91"},
      {"4G", "G"},
  };
  for (const Case& c : cases) EXPECT_STREQ(HexToString(c.hex), c.want) << c.hex;
}

TEST(StringToHex, TwoCapitalDigitsPerByte) {
  EXPECT_STREQ(StringToHex("Hello"), "48656C6C6F");
  EXPECT_STREQ(StringToHex("\n\xff"), "0AFF");
  EXPECT_STREQ(StringToHex(""), "");
  EXPECT_EQ(std::string(StringToHex(std::string(300, 'z').c_str())).size(), 600u);
}

TEST(StringToHex, HexToStringGivesEveryTextBack) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string hex = StringToHex(all.c_str());
  EXPECT_EQ(HexToString(hex.c_str()), all);
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string text(rng() % 1200, '\0');
    // The range is 1 to 255, since a zero byte would cut the text short when passed as a C string.
    for (char& c : text) c = static_cast<char>(1 + rng() % 255);
    hex = StringToHex(text.c_str());
    ASSERT_EQ(HexToString(hex.c_str()), text);
  }
}

TEST(Bin2BinStr, DigitsOfTheSignWidenedValue) {
  struct Case {
    int32_t value;
    std::string want;
  };
  // Leading zeros are dropped but sign bits are not: the smallest int32_t widens to 33 ones
  // followed by 31 zeros.
  const Case cases[] = {
      {0, "0"},
      {1, "1"},
      {5, "101"},
      {-1, std::string(64, '1')},
      {-2, std::string(63, '1') + "0"},
      {2147483647, std::string(31, '1')},
      {-2147483647 - 1, std::string(33, '1') + std::string(31, '0')},
  };
  for (const Case& c : cases) EXPECT_EQ(Bin2BinStr(c.value), c.want) << c.value;
}

}  // namespace
