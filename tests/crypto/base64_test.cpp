// SPDX-License-Identifier: MIT
#include "base/encoding/base64.h"

#include <gtest/gtest.h>

#include <string>

#include "vondrel.h"

namespace {

using vondrel::text::base64_encoded_size;

TEST(Base64, Exports) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case cases[] = {
      {"abc", "YWJj"},
      {"ab", "YWI="},
      {"a", "YQ=="},
      {"", ""},
      {"\xff\xfe\xfd", "//79"},
      {"Many hands make light work.", "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(EncodeBase64(c.plain), c.encoded) << c.plain;
    EXPECT_STREQ(DecodeBase64(c.encoded), c.plain) << c.encoded;
  }
  EXPECT_STREQ(EncodeBase64(nullptr), "");
  EXPECT_STREQ(DecodeBase64(nullptr), "");
}

TEST(Base64, DecoderQuirks) {
  struct Case {
    const char* encoded;
    const char* plain;
  };
  const Case cases[] = {
      {"YWJj\r\nYWJj", "abcabc"},  // line breaks between groups are skipped
      {"\tYWJj\n", "abc"},         // also before the first and after the last group
      {"YW\r\nJj", "a`"},          // but count as characters inside a group
      {"-_-_", "\xfb\xff\xbf"},    // the URL-safe characters read like "+" and "/"
      {"+/+/", "\xfb\xff\xbf"},
      {"AGFi", ""},          // the text stops at a decoded zero byte
      {"YW Jj", "a`\t"},     // a space counts as 0 and shifts the groups behind it
      {"YWJjYQ", "abc"},     // leftover characters decode to nothing
      {"YQ==YWJj", "aabc"},  // a padded group read whole, then the next one
      {"*WJj",
       "\x01"
       "bc"},  // a character outside the alphabet counts as 0
  };
  for (const Case& c : cases) EXPECT_STREQ(DecodeBase64(c.encoded), c.plain) << c.encoded;
}

TEST(Base64, TextsOfAnyLength) {
  // Far beyond a work buffer of 1024 characters in both directions.
  std::string plain;
  for (int i = 0; i < 100000; ++i) plain.push_back(static_cast<char>('!' + i % 90));
  const std::string encoded = EncodeBase64(plain.c_str());
  ASSERT_EQ(encoded.size(), base64_encoded_size(plain.size()));
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(DecodeBase64(encoded.c_str()), plain);
  // The encoded text as argument lies in the result area of the call before.
  EXPECT_EQ(DecodeBase64(EncodeBase64(plain.c_str())), plain);
}

}  // namespace
