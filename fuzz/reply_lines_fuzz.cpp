// SPDX-License-Identifier: MIT
// The reply reader of the line protocols: bytes fed in any pieces, with the replies taken after
// each piece, give the replies that a plain reading of the line rules finds in the whole.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/reply_lines.h"

using namespace vondrel;
using fuzz::require;

namespace {

bool same(const net::Reply& a, const net::Reply& b) {
  return a.code == b.code && a.lines == b.lines;
}

// Complete lines are the non-empty runs between CR or LF bytes; a line's code is its first three
// bytes when a space, a "-" or its end follows them, else none. A reply is a line whose fourth
// byte is not "-", or the lines from one whose fourth byte is "-" up to the next line of the same
// code that does not go on.
std::vector<net::Reply> plain_replies(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c != '\r' && c != '\n') {
      line += c;
    } else if (!line.empty()) {
      lines.push_back(line);
      line.clear();
    }
  }
  const auto goes_on = [](const std::string& l) { return l.size() > 3 && l[3] == '-'; };
  const auto code_of = [](const std::string& l) {
    return l.size() > 3 && l[3] != ' ' && l[3] != '-' ? std::string() : l.substr(0, 3);
  };
  std::vector<net::Reply> replies;
  net::Reply reply;
  for (const std::string& l : lines) {
    const bool first = reply.lines.empty();
    if (first) reply.code = code_of(l);
    reply.lines.push_back(l);
    if (!goes_on(l) && (first || code_of(l) == reply.code)) {
      replies.push_back(reply);
      reply = net::Reply{};
    }
  }
  return replies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  if (bytes.size() > net::ReplyReader::kMaxPending) return 0;  // the cap has tests of its own
  const std::vector<net::Reply> expected = plain_replies(bytes);
  for (fuzz::Split split : fuzz::kSplits) {
    net::ReplyReader reader;
    std::vector<net::Reply> replies;
    for (std::string_view piece : fuzz::pieces(bytes, split)) {
      require(reader.feed(piece), "bytes within the cap are taken");
      while (auto reply = reader.next_reply()) replies.push_back(std::move(*reply));
    }
    require(!reader.overflowed(), "no overflow within the cap");
    require(replies.size() == expected.size(), "as many replies as the line rules give");
    for (std::size_t i = 0; i < replies.size(); ++i) {
      require(same(replies[i], expected[i]), "each reply as the line rules give it");
      const std::string& code = replies[i].code;
      if (code.find(';') == std::string::npos) {
        require(replies[i].has_code("xyz;" + code + ";") == (code.size() == 3),
                "a three-character code is found in a list that holds it");
      }
    }
  }
  return 0;
}
