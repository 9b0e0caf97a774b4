#include "net/http_response.h"

#include <limits>

#include "base/ascii.h"

namespace vondrel::net {

namespace {

using text::starts_with_ignoring_case;

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (starts_with_ignoring_case(text.substr(i), word)) return true;
  }
  return false;
}

// The leading decimal digits after optional blanks; saturates rather than wrapping.
int64_t leading_decimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
      return std::numeric_limits<int64_t>::max();
    value = value * 10 + digit;
  }
  return value;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = text::ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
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

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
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
  while (!head.empty()) {
    std::string_view line = next_line(head);
    if (line.empty()) break;
    constexpr std::string_view kTransferEncoding = "transfer-encoding:";
    constexpr std::string_view kContentLength = "content-length:";
    constexpr std::string_view kLocation = "location:";
    if (starts_with_ignoring_case(line, kTransferEncoding)) {
      if (contains_ignoring_case(line.substr(kTransferEncoding.size()), "chunked"))
        result.chunked = true;
    } else if (starts_with_ignoring_case(line, kContentLength)) {
      result.content_length = leading_decimal(line.substr(kContentLength.size()));
    } else if (starts_with_ignoring_case(line, kLocation)) {
      result.location = trimmed(line.substr(kLocation.size()));
    }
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
      case State::extension:
        if (++line_bytes_ > kMaxSizeLine) {
          state_ = State::malformed;
          continue;
        }
        if (c != '\n') {
          if (state_ == State::extension) continue;
          if (leading_blanks_ && (c == ' ' || c == '\t')) continue;
          leading_blanks_ = false;
          int v = hex_value(c);
          if (v >= 0 && digits_ < 16) {
            size_ = size_ * 16 + static_cast<uint64_t>(v);
            ++digits_;
          } else if (v < 0 && digits_ > 0) {
            state_ = State::extension;  // ";name=value", blanks, or the CR of the line end
          } else {
            state_ = State::malformed;
          }
          continue;
        }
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
        leading_blanks_ = true;
        continue;
      default:
        continue;
    }
  }
  return {};
}

}  // namespace vondrel::net
