// SPDX-License-Identifier: MIT
#include "base/encoding/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vondrel::text::append_base64;
using vondrel::text::base64_decode;
using vondrel::text::base64_decoded_capacity;
using vondrel::text::base64_encode;
using vondrel::text::base64_encoded_size;

// Checks the base64 decoder on complete and broken texts, then encoder and decoder against each
// other, then the variant that appends to a string. The encoder and the decoder write into buffers
// that the caller sizes with the two size functions, and each buffer here gets one byte more for
// the closing zero.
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
    // The '#' fill makes a byte the decoder failed to write show up in the compare below.
    std::vector<char> buffer(base64_decoded_capacity(c.text.size()) + 1, '#');
    EXPECT_EQ(base64_decode(c.text, buffer.data()), c.count) << c.text;
    // A text that counts as 0 can still leave bytes behind: "YWJjY" returns 0, yet the buffer
    // holds "abc" and a zero. The compare takes one byte more than the expected bytes to include
    // that zero.
    EXPECT_EQ(std::string(buffer.data(), c.bytes.size() + 1), c.bytes + '\0') << c.text;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  // As 7 is odd, i * 7 runs through all 256 byte values in each stretch of 256. Over 768 bytes
  // each value also lands on each of the three places in a group, and the last two bytes leave a
  // group unfinished.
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

TEST(Base64, AppendsToATextWithoutItsNul) {
  // The mail subject and the HTTP authorization header append the characters behind a prefix.
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", "Basic "},
               {"u", "Basic dQ=="},
               {"u:", "Basic dTo="},
               {"u:p", "Basic dTpw"},
               {"user:pass", "Basic dXNlcjpwYXNz"}};
  // One, two and three bytes give two, one and no padding signs: "dQ==", "dTo=" and "dTpw".
  for (const auto& c : cases) {
    std::string out = "Basic ";
    append_base64(c.bytes, out);
    EXPECT_EQ(out, c.text) << c.bytes;
    EXPECT_EQ(out.size(), std::char_traits<char>::length(c.text));
  }
}

}  // namespace
