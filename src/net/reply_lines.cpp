// SPDX-License-Identifier: MIT
#include "net/reply_lines.h"

namespace vondrel::net {
namespace {

// Received bytes gather in one buffer, from which whole lines are cut into a partial reply until
// its last line arrives. One feed may complete several replies, and each call of next_reply()
// hands out one. Overflow drops both buffer and partial reply, and lasts.
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

bool continues(std::string_view line) { return line.size() > 3 && line[3] == '-'; }

// A reply line's code is its first three bytes when a space, a hyphen or the line's end follows
// them. "2200 x" has none, so as a first line it matches no accepted code, and inside a reply of
// code 220 it is text, not the reply's last line.
std::string_view code_of(std::string_view line) {
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return {};
  return line.substr(0, 3);
}

}  // namespace

bool Reply::has_code(std::string_view accepted) const {
  // A first line under three characters gives a shorter code, which matches nothing; this also
  // keeps code[i] in range.
  if (code.size() != 3) return false;
  for (std::size_t start = 0; start <= accepted.size();) {
    std::size_t end = accepted.find(';', start);
    if (end == std::string_view::npos) end = accepted.size();
    std::string_view entry = accepted.substr(start, end - start);
    if (entry.size() == 3) {
      bool same = true;
      for (int i = 0; i < 3 && same; ++i) same = entry[i] == 'x' || entry[i] == code[i];
      if (same) return true;
    }
    start = end + 1;
  }
  return false;
}

bool ReplyReader::feed(std::string_view bytes) {
  if (overflowed_) return false;
  // Lines already cut still count here, since they leave pending_ only when their reply completes.
  if (pending_.size() + bytes.size() > kMaxPending) {
    overflowed_ = true;
    pending_.clear();
    parsed_ = 0;
    partial_ = Reply{};
    return false;
  }
  pending_.append(bytes);
  return true;
}

std::optional<Reply> ReplyReader::next_reply() {
  // Lines already cut stay in partial_, so bytes that trickle in are looked at only once.
  std::string_view text = pending_;
  while (true) {
    std::size_t at = parsed_;
    while (at < text.size() && is_line_end(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !is_line_end(text[end])) ++end;
    if (end == text.size()) return std::nullopt;  // the line has not ended yet
    std::string_view line = text.substr(at, end - at);
    parsed_ = end;
    bool last;
    if (partial_.lines.empty()) {
      partial_.code = std::string(code_of(line));
      last = !continues(line);
    } else {
      last = code_of(line) == partial_.code && !continues(line);
    }
    partial_.lines.emplace_back(line);
    if (last) break;
  }
  pending_.erase(0, parsed_);
  parsed_ = 0;
  Reply reply = std::move(partial_);
  partial_ = Reply{};
  return reply;
}

bool ReplyReader::has_pending() const {
  return !partial_.lines.empty() || pending_.find_first_not_of("\r\n") != std::string::npos;
}

}  // namespace vondrel::net
