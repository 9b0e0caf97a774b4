// SPDX-License-Identifier: MIT
// What the clients read out of replies: the data port of an EPSV or PASV reply and the
// extensions an EHLO reply lists, for every reply the reader cuts out of the bytes, against a
// plain reading of each format.
#include <cctype>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "net/server_replies.h"

using namespace vondrel;
using fuzz::require;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "(" and a delimiter three times, 1 to 5 digits, the delimiter again (which may itself be a
// digit, so the port's digits end after five).
std::optional<uint16_t> plain_epsv(const std::string& line) {
  const std::size_t open = line.find('(');
  if (open == std::string::npos || open + 4 > line.size()) return std::nullopt;
  const char d = line[open + 1];
  if (line.compare(open + 1, 3, std::string(3, d)) != 0) return std::nullopt;
  std::size_t end = open + 4;
  while (end < line.size() && is_digit(line[end]) && end - (open + 4) < 5) ++end;
  const std::size_t digits = end - (open + 4);
  if (digits == 0 || end == line.size() || line[end] != d) return std::nullopt;
  const unsigned long port = std::stoul(line.substr(open + 4, digits));
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

// From the first digit after the code: six numbers of 1 to 3 digits, each at most 255, with a
// comma between them; the port is the last two, and is not 0.
std::optional<uint16_t> plain_pasv(const std::string& line) {
  std::size_t at = 3;
  while (at < line.size() && !is_digit(line[at])) ++at;
  unsigned numbers[6];
  for (int i = 0; i < 6; ++i) {
    if (i > 0 && (at >= line.size() || line[at++] != ',')) return std::nullopt;
    const std::size_t start = at;
    while (at < line.size() && is_digit(line[at]) && at - start < 3) ++at;
    if (at == start) return std::nullopt;
    numbers[i] = static_cast<unsigned>(std::stoul(line.substr(start, at - start)));
    if (numbers[i] > 255) return std::nullopt;
  }
  const unsigned port = numbers[4] * 256 + numbers[5];
  if (port == 0) return std::nullopt;
  return static_cast<uint16_t>(port);
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A line after the first names one keyword from its fifth byte up to a space.
bool plain_offers(const net::Reply& ehlo, std::string_view keyword) {
  for (std::size_t i = 1; i < ehlo.lines.size(); ++i) {
    const std::string& line = ehlo.lines[i];
    if (line.size() < 4) continue;
    std::string word = line.substr(4);
    word = word.substr(0, word.find(' '));
    if (lowered(word) == lowered(keyword)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  net::ReplyReader reader;
  reader.feed(bytes);
  int count = 0;
  while (std::optional<net::Reply> reply = reader.next_reply()) {
    if (++count > 64) break;
    const std::string& first = reply->lines.front();
    require(net::epsv_port(*reply) == plain_epsv(first), "the EPSV port");
    require(net::pasv_port(*reply) == plain_pasv(first), "the PASV port");
    for (std::string_view keyword : {"STARTTLS", "SIZE", "8BITMIME", "AUTH", ""}) {
      require(net::offers(*reply, keyword) == plain_offers(*reply, keyword),
              "an extension offered");
    }
    // Every keyword a line names is offered, in any letter case.
    for (std::size_t i = 1; i < reply->lines.size(); ++i) {
      const std::string& line = reply->lines[i];
      if (line.size() < 4) continue;
      const std::string word = line.substr(4, line.find(' ', 4) - 4);
      require(net::offers(*reply, lowered(word)), "a listed keyword is offered");
    }
  }
  return 0;
}
