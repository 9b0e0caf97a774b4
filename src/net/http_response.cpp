// SPDX-License-Identifier: MIT
#include "net/http_response.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/text/ascii.h"

namespace vondrel::net {

namespace {

using text::starts_with_ignoring_case;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A Content-Length value: one decimal number, or a list of copies of the same number (which
// RFC 9110 lets a recipient read as that number); nullopt for anything else, a number too large
// for 63 bits included.
std::optional<int64_t> content_length_value(std::string_view value) {
  std::optional<int64_t> length;
  for (;;) {
    std::size_t comma = value.find(',');
    std::string_view element = trimmed(value.substr(0, comma));
    if (element.empty()) return std::nullopt;
    int64_t number = 0;
    for (char c : element) {
      if (c < '0' || c > '9') return std::nullopt;
      int digit = c - '0';
      if (number > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
      number = number * 10 + digit;
    }
    if (length && *length != number) return std::nullopt;
    length = number;
    if (comma == std::string_view::npos) return length;
    value.remove_prefix(comma + 1);
  }
}

// The next line of a head, cut at CR LF, LF or CR; `rest` moves past its line end.
std::string_view next_line(std::string_view& rest) {
  std::size_t end = rest.find_first_of("\r\n");
  std::string_view line = rest.substr(0, end);
  if (end == std::string_view::npos) {
    rest = {};
  } else {
    bool cr = rest[end] == '\r';
    rest.remove_prefix(end + 1);
    if (cr && !rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  }
  return line;
}

// "HTTP/<version> <three digits>" then a blank or the end: the code and the text after it.
int status_code(std::string_view line, std::string_view* reason) {
  if (!line.starts_with("HTTP/")) return 0;
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = line.substr(space);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.size() < 3) return 0;
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return 0;
    code = code * 10 + (rest[i] - '0');
  }
  if (rest.size() > 3 && rest[3] != ' ') return 0;
  *reason = trimmed(rest.substr(3));
  return code;
}

}  // namespace

std::optional<std::size_t> ResponseHeadScanner::body_offset(std::string_view buffer, bool at_end) {
  for (std::size_t i = scanned_; i < buffer.size(); ++i) {
    char c = buffer[i];
    if (after_cr_) {
      after_cr_ = false;
      line_start_ = true;
      if (empty_line_cr_) {
        scanned_ = i;
        return c == '\n' ? i + 1 : i;
      }
      if (c == '\n') continue;
    }
    if (c == '\r') {
      if (line_start_ && !first_line_) empty_line_cr_ = i;
      first_line_ = false;
      after_cr_ = true;
      continue;
    }
    if (c == '\n') {
      if (line_start_ && !first_line_) {
        scanned_ = i + 1;
        return i + 1;
      }
      first_line_ = false;
      line_start_ = true;
      continue;
    }
    line_start_ = false;
  }
  scanned_ = buffer.size();
  if (empty_line_cr_ && at_end) return buffer.size();
  return std::nullopt;
}

ResponseHead parse_response_head(std::string_view head) {
  ResponseHead result;
  result.status_line = next_line(head);
  result.status = status_code(result.status_line, &result.reason);
  int codings = 0;  // transfer codings named by all Transfer-Encoding headers together
  bool only_chunked = true;
  bool coding_header = false;
  std::string coding_text, length_error;
  while (!head.empty()) {
    std::string_view line = next_line(head);
    if (line.empty()) break;
    constexpr std::string_view kTransferEncoding = "transfer-encoding:";
    constexpr std::string_view kContentLength = "content-length:";
    constexpr std::string_view kLocation = "location:";
    if (starts_with_ignoring_case(line, kTransferEncoding)) {
      std::string_view value = trimmed(line.substr(kTransferEncoding.size()));
      if (coding_header) coding_text += ", ";
      coding_header = true;
      coding_text += value.substr(0, 100);
      // A list of codings; empty elements of the list do not count.
      while (!value.empty()) {
        std::size_t comma = value.find(',');
        std::string_view coding = trimmed(value.substr(0, comma));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        if (coding.empty()) continue;
        ++codings;
        only_chunked = only_chunked && text::equal_ignoring_case(coding, "chunked");
      }
    } else if (starts_with_ignoring_case(line, kContentLength)) {
      std::string_view value = trimmed(line.substr(kContentLength.size()));
      std::optional<int64_t> length = content_length_value(value);
      if (!length) {
        length_error = "invalid Content-Length: " + std::string(value.substr(0, 100));
      } else if (result.content_length != -1 && result.content_length != *length) {
        length_error = "conflicting Content-Length headers";
      } else {
        result.content_length = *length;
      }
    } else if (starts_with_ignoring_case(line, kLocation)) {
      result.location = trimmed(line.substr(kLocation.size()));
    }
  }
  if (coding_header) {
    // Chunked coding frames the body whatever Content-Length says; any other coding would have
    // to be undone to get the body, which this client cannot do.
    result.content_length = -1;
    result.chunked = codings == 1 && only_chunked;
    if (!result.chunked) result.framing_error = "unsupported transfer coding: " + coding_text;
  } else if (!length_error.empty()) {
    result.content_length = -1;
    result.framing_error = length_error;
  }
  return result;
}

std::string_view ChunkDecoder::next(std::string_view& input) {
  while (!input.empty()) {
    if (state_ == State::data) {
      std::size_t n =
          remaining_ < input.size() ? static_cast<std::size_t>(remaining_) : input.size();
      std::string_view run = input.substr(0, n);
      input.remove_prefix(n);
      remaining_ -= n;
      if (remaining_ == 0) state_ = State::data_end;
      return run;
    }
    if (state_ == State::done || state_ == State::malformed) return {};

    char c = input.front();
    input.remove_prefix(1);
    switch (state_) {
      case State::data_end:
        // The data of a chunk ends with CR LF; anything else means the size was wrong.
        if (c == '\n') {
          state_ = State::size_line;
        } else if (c != '\r') {
          state_ = State::malformed;
        }
        continue;
      case State::size_line:
      case State::size_end:
      case State::extension:
        if (++line_bytes_ > kMaxSizeLine) {
          state_ = State::malformed;
          continue;
        }
        if (c == '\n') {
          end_size_line();
          continue;
        }
        if (state_ == State::extension) continue;
        if (state_ == State::size_line) {
          if (digits_ == 0 && (c == ' ' || c == '\t')) continue;
          int v = text::hex_digit_value(c);
          if (v >= 0 && digits_ < 16) {
            size_ = size_ * 16 + static_cast<uint64_t>(v);
            ++digits_;
            continue;
          }
          if (v >= 0 || digits_ == 0) {
            state_ = State::malformed;  // a seventeenth digit, or none at all
            continue;
          }
          state_ = State::size_end;
        }
        // After the digits only blanks, the CR of the line end or an extension may follow, so
        // that "0x4" or "1 2" is not read as a size it does not state.
        if (c == ';') {
          state_ = State::extension;
        } else if (c != ' ' && c != '\t' && c != '\r') {
          state_ = State::malformed;
        }
        continue;
      default:
        continue;
    }
  }
  return {};
}

void ChunkDecoder::end_size_line() {
  if (digits_ == 0) {
    state_ = State::malformed;
  } else if (size_ == 0) {
    state_ = State::done;
  } else {
    remaining_ = size_;
    begun_ = true;
    state_ = State::data;
  }
  size_ = 0;
  digits_ = 0;
  line_bytes_ = 0;
}

}  // namespace vondrel::net
