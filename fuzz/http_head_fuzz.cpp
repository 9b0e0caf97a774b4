// SPDX-License-Identifier: MIT
// The response head: where the body begins for the bytes received in any pieces (against a plain
// reading of the line rules), and what the head says about the body, read again after being
// written back out.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/http_response.h"

using namespace vondrel;
using fuzz::require;

namespace {

// Lines end at CR LF, at a bare LF or at a bare CR; the head ends with the first empty line after
// the status line. Nothing is known while a CR that could be followed by LF ends the buffer,
// unless the peer has closed.
std::optional<std::size_t> plain_body_offset(std::string_view b, bool at_end) {
  std::size_t pos = 0;
  for (bool first = true;; first = false) {
    std::size_t end = b.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) return std::nullopt;
    const bool empty = end == pos && !first;
    std::size_t next = end + 1;
    if (b[end] == '\r') {
      if (next == b.size()) {
        return empty && at_end ? std::optional<std::size_t>(b.size()) : std::nullopt;
      }
      if (b[next] == '\n') ++next;
    }
    if (empty) return next;
    pos = next;
  }
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

std::string_view trim(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

// The comma-separated elements of a header value, blanks around each removed.
std::vector<std::string_view> elements(std::string_view value) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t comma = value.find(',');
    out.push_back(trim(value.substr(0, comma)));
    if (comma == std::string_view::npos) return out;
    value.remove_prefix(comma + 1);
  }
}

// The head's lines read one by one: the last Location counts; the Transfer-Encoding headers
// together must name chunked once and nothing else, and then Content-Length plays no part;
// otherwise every Content-Length element must be the same decimal number that fits 63 bits.
net::ResponseHead plain_head(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const std::size_t end = head.find_first_of("\r\n");
    lines.push_back(head.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool cr = head[end] == '\r';
    head.remove_prefix(end + 1);
    if (cr && head.starts_with('\n')) head.remove_prefix(1);
  }
  net::ResponseHead fields;
  if (lines.empty()) return fields;
  fields.status_line = lines[0];
  // "HTTP/x 123" or "HTTP/x 123 text": the code, with any number of blanks before it.
  const std::string_view status = lines[0];
  const std::size_t space = status.find(' ');
  const std::size_t digits = status.find_first_not_of(' ', space);
  if (status.starts_with("HTTP/") && space != std::string_view::npos &&
      digits != std::string_view::npos && digits + 3 <= status.size() &&
      (digits + 3 == status.size() || status[digits + 3] == ' ') &&
      status.substr(digits, 3).find_first_not_of("0123456789") == std::string_view::npos) {
    fields.status = std::stoi(std::string(status.substr(digits, 3)));
  }
  bool coded = false, length_bad = false;
  std::vector<std::string> codings;
  std::vector<__int128> lengths;
  for (std::size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string line = lowered(lines[i]);
    if (line.starts_with("transfer-encoding:")) {
      coded = true;
      for (std::string_view coding : elements(std::string_view(line).substr(18)))
        if (!coding.empty()) codings.emplace_back(coding);
    } else if (line.starts_with("location:")) {
      fields.location = trim(lines[i].substr(9));
    } else if (line.starts_with("content-length:")) {
      for (std::string_view element : elements(std::string_view(line).substr(15))) {
        __int128 value = 0;
        bool number = !element.empty();
        for (char c : element) {
          number = number && c >= '0' && c <= '9' && value <= INT64_MAX;
          if (number) value = value * 10 + (c - '0');
        }
        if (!number || value > INT64_MAX) length_bad = true;
        lengths.push_back(value);
      }
    }
  }
  if (coded) {
    fields.chunked = codings.size() == 1 && codings[0] == "chunked";
    if (!fields.chunked) fields.framing_error = "coding";
    return fields;
  }
  for (__int128 length : lengths) length_bad = length_bad || length != lengths[0];
  if (length_bad) {
    fields.framing_error = "length";
  } else if (!lengths.empty()) {
    fields.content_length = static_cast<int64_t>(lengths[0]);
  }
  return fields;
}

bool same(const net::ResponseHead& a, const net::ResponseHead& b) {
  return a.status_line == b.status_line && a.status == b.status && a.location == b.location &&
         a.content_length == b.content_length && a.chunked == b.chunked &&
         a.framing_error.empty() == b.framing_error.empty();
}

// Feeds the pieces to a scanner as a growing buffer, the peer closing after the last one.
std::optional<std::size_t> scan(std::string_view bytes, fuzz::Split split) {
  net::ResponseHeadScanner scanner;
  const auto parts = fuzz::pieces(bytes, split);
  std::size_t received = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    received += parts[i].size();
    if (auto at = scanner.body_offset(bytes.substr(0, received), i + 1 == parts.size())) return at;
  }
  if (parts.empty()) return scanner.body_offset(bytes, true);
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::optional<std::size_t> expected = plain_body_offset(bytes, true);
  for (fuzz::Split split : fuzz::kSplits) {
    require(scan(bytes, split) == expected, "the body offset does not depend on the pieces");
  }
  {
    net::ResponseHeadScanner scanner;
    require(scanner.body_offset(bytes, false) == plain_body_offset(bytes, false),
            "the body offset while the peer is still open");
  }

  const std::string_view head = expected ? bytes.substr(0, *expected) : bytes;
  const net::ResponseHead fields = net::parse_response_head(head);
  require(same(fields, plain_head(head)), "the fields the head's lines give");
  require(fields.status_line.find_first_of("\r\n") == std::string_view::npos,
          "the status line has no line end");
  require(fields.content_length >= -1, "a length is -1 or not negative");

  // Written back out as a head of its own, it reads the same and ends where it was cut (a head
  // whose framing is unclear says nothing to write back).
  if (!fields.framing_error.empty()) return 0;
  std::string written(fields.status_line);
  written += "\r\n";
  if (fields.content_length >= 0)
    written += "Content-Length: " + std::to_string(fields.content_length) + "\r\n";
  if (fields.chunked) written += "Transfer-Encoding: chunked\r\n";
  if (!fields.location.empty() && fields.location.find_first_of("\r\n") == std::string_view::npos)
    written += "Location: " + std::string(fields.location) + "\r\n";
  written += "\r\n";
  const net::ResponseHead again = net::parse_response_head(written);
  require(same(again, fields), "a written head reads back the same");
  net::ResponseHeadScanner scanner;
  require(scanner.body_offset(written, false) == written.size(),
          "a written head ends at its blank line");
  return 0;
}
