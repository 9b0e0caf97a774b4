// SPDX-License-Identifier: MIT
#include "base/text/ascii.h"

#include <gtest/gtest.h>

namespace {

using namespace vondrel::text;

// Runs the ASCII letter helpers over all 256 byte values, then the caseless comparisons and the
// line break search over small tables of matching and differing texts.
TEST(Ascii, OnlyTheAsciiLettersHaveACase) {
  for (int i = 0; i < 256; ++i) {
    // Where char is signed, values from 128 up turn negative here, so the helpers also meet the
    // bytes that a careless range compare or table index would get wrong.
    const char c = static_cast<char>(i);
    const bool upper = i >= 'A' && i <= 'Z', lower = i >= 'a' && i <= 'z';
    EXPECT_EQ(is_ascii_letter(c), upper || lower) << i;
    EXPECT_EQ(ascii_lower(c), upper ? static_cast<char>(i + 32) : c) << i;
    EXPECT_EQ(ascii_upper(c), lower ? static_cast<char>(i - 32) : c) << i;
  }
}

TEST(Ascii, ComparesIgnoringCase) {
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"HTTPS", "https", true}, {"StartTls", "STARTTLS", true}, {"8BITMIME", "8bitmime", true},
      {"", "", true},           {"http", "https", false},       {"@", "`", false},
      {"[", "{", false},        {"\xc4", "\xe4", false},        {"a-b", "A-B", true},
  };
  // The pairs "@" and "`", "[" and "{", and 0xC4 and 0xE4 differ just in bit 0x20, as a letter's
  // two cases do, so folding by that bit alone would wrongly call them equal.
  for (const auto& c : cases) EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a;
  EXPECT_TRUE(starts_with_ignoring_case("Content-Length: 5", "content-length:"));
  EXPECT_FALSE(starts_with_ignoring_case("Content", "content-length:"));
  EXPECT_TRUE(starts_with_ignoring_case("anything", ""));
}

TEST(Ascii, LineBreaksAreFoundAnywhere) {
  for (const char* text : {"\r", "\n", "a\rb", "a\nb", "ab\r\n"}) {
    EXPECT_TRUE(has_line_break(text)) << text;
  }
  for (const char* text : {"", "a b", "<a@b>", "\t"}) EXPECT_FALSE(has_line_break(text));
}

}  // namespace
