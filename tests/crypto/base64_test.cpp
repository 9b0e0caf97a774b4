#include "crypto/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vondrel.h"

namespace {

using vondrel::crypto::base64_decode;
using vondrel::crypto::base64_decoded_capacity;
using vondrel::crypto::base64_encode;
using vondrel::crypto::base64_encoded_size;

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

TEST(Base64, DecoderCountsOnlyTextEndingOnAGroup) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string bytes;
  };
  const Case cases[] = {
      {"YWJj", 3, "abc"},  {"YWJj\r\n", 0, "abc"},
      {"YWI=", 2, "ab"},   {"YQ==", 1, "a"},
      {"YWJjY", 0, "abc"}, {"", 0, ""},
      {"\r\n", 0, ""},     {"AGFi", 3, std::string("\0ab", 3)},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(base64_decoded_capacity(c.text.size()) + 1, '#');
    EXPECT_EQ(base64_decode(c.text, buffer.data()), c.count) << c.text;
    EXPECT_EQ(std::string(buffer.data(), c.bytes.size() + 1), c.bytes + '\0') << c.text;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 3 * 256 + 2; ++i) bytes.push_back(static_cast<char>(i * 7));
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                        std::size_t{255}, std::size_t{256}, std::size_t{257}, bytes.size()}) {
    const std::string_view in(bytes.data(), n);
    std::vector<char> text(base64_encoded_size(n) + 1);
    ASSERT_EQ(base64_encode(in, text.data()), base64_encoded_size(n));
    EXPECT_EQ(text.back(), '\0');
    std::vector<char> back(base64_decoded_capacity(text.size() - 1) + 1);
    ASSERT_EQ(base64_decode({text.data(), text.size() - 1}, back.data()), n);
    EXPECT_EQ(std::string_view(back.data(), n), in);
  }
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
