// SPDX-License-Identifier: MIT
// Response parsing from bytes: the end of the head, the head's fields, and chunked decoding, each
// fed whole, in every two-piece split and byte by byte.
#include "net/http_response.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vondrel;

namespace {

// Feeds the buffer growing by the given piece sizes; the body offset once found.
std::optional<std::size_t> scan(const std::string& bytes, const std::vector<std::size_t>& cuts,
                                bool at_end) {
  net::ResponseHeadScanner scanner;
  std::size_t upto = 0;
  for (std::size_t cut : cuts) {
    upto = cut;
    if (auto body = scanner.body_offset(std::string_view(bytes).substr(0, upto), false))
      return body;
  }
  return scanner.body_offset(bytes, at_end);
}

struct Decoded {
  std::string data;
  bool done, malformed, begun;
  bool operator==(const Decoded&) const = default;
};

Decoded decode(const std::string& body, std::size_t piece) {
  net::ChunkDecoder decoder;
  Decoded out{};
  for (std::size_t i = 0; i < body.size(); i += piece) {
    std::string_view input = std::string_view(body).substr(i, piece);
    while (!input.empty() && !decoder.done() && !decoder.malformed())
      out.data += decoder.next(input);
  }
  out.done = decoder.done();
  out.malformed = decoder.malformed();
  out.begun = decoder.begun();
  return out;
}

}  // namespace

TEST(ResponseHead, FindsTheBodyInAnySplit) {
  struct Case {
    std::string bytes;
    std::optional<std::size_t> body;  // with the peer still connected
    std::optional<std::size_t> body_at_end;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody", 25, 25},
      {"HTTP/1.1 200 OK\r\n\r\n", 19, 19},
      {"HTTP/1.1 200 OK\r\rbody", 17, 17},  // CR alone ends lines too
      {"HTTP/1.1 200 OK\r\n\rbody", 18, 18},
      {"HTTP/1.1 200 OK\r\n\r", std::nullopt, 18},  // an LF may still follow
      {"\r\n\r\nx", 4, 4},                          // an empty status line, then the blank one
      {"HTTP/1.1 200 OK\n\nbody", 17, 17},          // bare LF line ends
      {"HTTP/1.1 200 OK\nA: b\r\n\nbody", 23, 23},
      {"HTTP/1.1 200 OK\r\nA: b\r\n", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(scan(c.bytes, {}, false), c.body);
    EXPECT_EQ(scan(c.bytes, {}, true), c.body_at_end);
    std::vector<std::size_t> bytewise;
    for (std::size_t i = 1; i < c.bytes.size(); ++i) {
      EXPECT_EQ(scan(c.bytes, {i}, false), c.body) << "split at " << i;
      bytewise.push_back(i);
    }
    EXPECT_EQ(scan(c.bytes, bytewise, false), c.body);
  }
}

TEST(ResponseHead, ReadsStatusLengthCodingAndLocation) {
  struct Case {
    const char* head;
    int status;
    int64_t length;
    bool chunked;
    const char* location;
    const char* framing_error = "";
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", 200, 12, false, ""},
      {"HTTP/1.1 302 Found\r\ncontent-length:7\r\nLOCATION:  /next \r\n\r\n", 302, 7, false,
       "/next"},
      {"HTTP/1.0 404 Not Found\r\n\r\n", 404, -1, false, ""},
      // The code is the number after the version, not any "200" in the line.
      {"HTTP/1.1 404 Not Found (200 expected)\r\n\r\n", 404, -1, false, ""},
      {"HTTP/1.1 500 code 200 in the text\r\n\r\n", 500, -1, false, ""},
      {"HTTP/1.1 201\r\n\r\n", 201, -1, false, ""},
      {"HTTP/1.1 2000 OK\r\n\r\n", 0, -1, false, ""},
      {"200 OK\r\n\r\n", 0, -1, false, ""},
      {"HTTP/1.1 200 OK\nContent-Length: 3\nLocation: x\n\n", 200, 3, false, "x"},  // bare LF
      {"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", 200, 4294967296, false, ""},
      {"HTTP/1.1 200 OK\r\n\r\nContent-Length: 3\r\n", 200, -1, false, ""},  // after the blank
      // Copies of one length are that length; anything else leaves the framing unknown.
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length:5\r\n\r\n", 200, 5, false, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\n", 200, 5, false, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 8\r\n\r\n", 200, -1, false, "",
       "conflicting Content-Length"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\n", 200, -1, false, "",
       "invalid Content-Length: 5, 6"},
      {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", 200, -1, false, "",
       "invalid Content-Length: abc"},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", 200, -1, false, "", "invalid"},
      {"HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\n", 200, -1, false, "", "invalid"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1 2\r\n\r\n", 200, -1, false, "", "invalid"},
      {"HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", 200, -1, false, "", "invalid"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", 200, -1, false, "",
       "invalid"},
      // Chunked coding overrides Content-Length, even one that is not valid.
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTRANSFER-ENCODING: Chunked\r\n\r\n", 200, -1, true,
       ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked ,\r\nContent-Length: x\r\n\r\n", 200, -1,
       true, ""},
      // Any other coding, or chunked twice, cannot be read.
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: notchunked\r\nContent-Length: 3\r\n\r\n", 200, -1,
       false, "", "unsupported transfer coding: notchunked"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 200, -1, false, "",
       "unsupported transfer coding: gzip, chunked"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 200,
       -1, false, "", "unsupported transfer coding: chunked, chunked"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\n\r\n", 200, -1, false, "", "unsupported"},
      {"HTTP/1.1 200 OK\r\nX-Chunked: chunked\r\n\r\n", 200, -1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    net::ResponseHead head = net::parse_response_head(c.head);
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.content_length, c.length);
    EXPECT_EQ(head.chunked, c.chunked);
    EXPECT_EQ(head.location, c.location);
    if (*c.framing_error) {
      EXPECT_NE(head.framing_error.find(c.framing_error), std::string::npos) << head.framing_error;
    } else {
      EXPECT_EQ(head.framing_error, "");
    }
  }
}

TEST(ChunkDecoder, DecodesInPiecesOfAnySize) {
  struct Case {
    std::string body;
    Decoded expected;
  } cases[] = {
      {"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", {"hello world", true, false, true}},
      {"3;ext=\"a b\"\r\nabc\r\n0;last\r\nTrailer: 1\r\n\r\n", {"abc", true, false, true}},
      {"  a \r\n0123456789\r\n0\r\n", {"0123456789", true, false, true}},
      {"4\nab\r\n\n0\n", {"ab\r\n", true, false, true}},  // bare LF line ends
      {"0\r\n\r\n", {"", true, false, false}},
      {"10\r\nshort", {"short", false, false, true}},  // the body ends before the chunk
      {"2\r\nabXY\r\n", {"ab", false, true, true}},    // data longer than its size
      {"\r\n", {"", false, true, false}},
      {"zz\r\n", {"", false, true, false}},
      {"11111111111111111\r\n", {"", false, true, false}},  // more than 64 bits
      {"1;" + std::string(5000, 'e') + "\r\nx\r\n0\r\n", {"", false, true, false}},
      // After the digits only blanks and an extension: no size is read from what follows.
      {"3 \t;x\r\nabc\r\n0 \r\n", {"abc", true, false, true}},
      {"0x4\r\nabcd\r\n0\r\n", {"", false, true, false}},
      {"1 2\r\nab\r\n", {"", false, true, false}},
      {"4\r4\r\n", {"", false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    for (std::size_t piece :
         {c.body.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}})
      EXPECT_EQ(decode(c.body, piece), c.expected) << "pieces of " << piece;
  }
}
