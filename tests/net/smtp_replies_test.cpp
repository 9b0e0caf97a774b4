// SPDX-License-Identifier: MIT
// The reply reader that SMTP and FTP share, fed with bytes split in every way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/reply_lines.h"

using vondrel::net::Reply;
using vondrel::net::ReplyReader;

namespace {

// Every reply the bytes give, fed in pieces of `piece` bytes.
std::vector<std::vector<std::string>> replies_of(std::string_view bytes, std::size_t piece) {
  ReplyReader reader;
  std::vector<std::vector<std::string>> replies;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    EXPECT_TRUE(reader.feed(bytes.substr(at, piece)));
    // One piece can complete several replies or none, so the reader is emptied after every feed.
    while (std::optional<Reply> reply = reader.next_reply()) {
      EXPECT_EQ(reply->code, reply->lines.front().substr(0, 3));
      replies.push_back(reply->lines);
    }
  }
  return replies;
}

}  // namespace

TEST(ReplyReader, CutsRepliesHoweverTheBytesArrive) {
  using Lines = std::vector<std::vector<std::string>>;
  struct Case {
    std::string bytes;
    Lines replies;
  } cases[] = {
      {"220 ready\r\n", {{"220 ready"}}},
      {"220-a\r\n220-b\r\n220 c\r\n250 ok\r\n", {{"220-a", "220-b", "220 c"}, {"250 ok"}}},
      // Lines between the first and the last need not carry the code.
      {"214-Help\r\n  USER PASS\r\n214 end\r\n", {{"214-Help", "  USER PASS", "214 end"}}},
      {"230-a\r\n331 x\r\n230 b\r\n", {{"230-a", "331 x", "230 b"}}},
      // Nor does a line whose first digits merely begin with the code end the reply.
      {"220-a\r\n2201 users\r\n220 c\r\n", {{"220-a", "2201 users", "220 c"}}},
      {"250 a\n250 b\r\r\n\n354 go\r", {{"250 a"}, {"250 b"}, {"354 go"}}},
      {"500\r\n", {{"500"}}},
      {"ok\r\n", {{"ok"}}},
      {"220 no end yet", {}},
      {"220-first\r\n220-second\r\n", {}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {c.bytes.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      EXPECT_EQ(replies_of(c.bytes, piece), c.replies) << c.bytes << " in pieces of " << piece;
    }
  }
}

TEST(ReplyReader, AcceptedCodesAreWholeEntries) {
  Reply reply{"150", {"150 go"}};
  EXPECT_TRUE(reply.has_code("125;150"));
  EXPECT_TRUE(reply.has_code("150"));
  EXPECT_FALSE(reply.has_code("1250;1500"));
  EXPECT_FALSE(reply.has_code("5;1"));
  EXPECT_FALSE(reply.has_code(""));
  EXPECT_FALSE((Reply{"15", {"15"}}.has_code("15;150")));

  // A code of four digits is no code of three.
  ReplyReader reader;
  ASSERT_TRUE(reader.feed("2200 ready\r\n"));
  std::optional<Reply> four = reader.next_reply();
  ASSERT_TRUE(four.has_value());
  EXPECT_FALSE(four->has_code("220"));
}

TEST(ReplyReader, RefusesAnEndlessReply) {
  ReplyReader reader;
  std::string line(1000, 'x');
  bool fed = true;
  // Up to 100,000 bytes without a line end; the loop stops at the first feed that is refused.
  for (int i = 0; i < 100 && fed; ++i) fed = reader.feed(line);
  EXPECT_FALSE(fed);
  EXPECT_TRUE(reader.overflowed());
  // The overflow is final: a line end that comes later neither revives the reader nor turns the
  // bytes it kept into a reply.
  EXPECT_FALSE(reader.feed("\r\n"));
  EXPECT_FALSE(reader.next_reply());
}
