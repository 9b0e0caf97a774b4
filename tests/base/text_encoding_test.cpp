// SPDX-License-Identifier: MIT
#include "base/text/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace vondrel::text {
namespace {

TEST(TextEncoding, Utf8StaysOtherTextsAreWindows1252) {
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"caf\xe9", "caf\xc3\xa9"},
      {"\x80 \x9f \x81", "\xe2\x82\xac \xc5\xb8 \xc2\x81"},
      {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},      // one stray byte: the whole text is 1252
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                  // overlong "/"
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},  // UTF-16 surrogate
      {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac"},  // past U+10FFFF
      {"\xe2\x82", "\xc3\xa2\xe2\x80\x9a"},                              // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_from_8bit(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace vondrel::text
