// SPDX-License-Identifier: MIT
// Replies of the line-based command protocols (SMTP, FTP), cut out of the bytes as they arrive.
//
// A reply is one line that begins with a three-character code, or a multi-line reply: its first
// line has "-" after the code, and it ends with the first later line that begins with the same
// code followed by anything but "-". Lines in between may hold any text. Lines end at CR, LF or
// any run of them; empty lines are skipped. Bytes may arrive split anywhere, a reply's lines
// over many receives or several replies in one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vondrel::net {

struct Reply {
  std::string code;  // the first line's three digits; empty when a fourth byte follows them
  std::vector<std::string> lines;  // without their line ends

  // Whether the code is one of the codes listed in `accepted`, separated by ";" ("125;150"); an
  // "x" in a listed code stands for any character ("2xx").
  bool has_code(std::string_view accepted) const;
};

class ReplyReader {
 public:
  // More than this many bytes waiting without a complete reply means the peer is not speaking
  // the protocol; the reader then takes no more.
  static constexpr std::size_t kMaxPending = 64 * 1024;

  // Adds received bytes; false (and nothing is kept) once the pending bytes exceed the cap.
  bool feed(std::string_view bytes);

  // Takes the next complete reply, or nothing when its last line has not arrived yet.
  std::optional<Reply> next_reply();

  bool overflowed() const { return overflowed_; }

  // Whether bytes beyond the line ends of the replies handed out are waiting.
  bool has_pending() const;

 private:
  std::string pending_;     // bytes not yet handed out in a reply
  std::size_t parsed_ = 0;  // how much of them has been cut into the lines of `partial_`
  Reply partial_;           // the reply whose last line has not arrived yet
  bool overflowed_ = false;
};

}  // namespace vondrel::net
