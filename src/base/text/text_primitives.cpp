// SPDX-License-Identifier: MIT
#include "base/text/text_primitives.h"

#include <cstring>

#include "base/search/forward_search.h"
#include "base/text/ascii.h"

namespace vondrel::text {

namespace {

// memcpy/memset with a count of zero still require valid addresses; a null argument arrives as a
// view without one.
void copy_bytes(char* to, const char* from, std::size_t n) {
  if (n) std::memcpy(to, from, n);
}
void fill_bytes(char* to, char byte, std::size_t n) {
  if (n) std::memset(to, static_cast<unsigned char>(byte), n);
}

}  // namespace

std::size_t find_offset(std::string_view text, std::string_view pattern, std::size_t from) {
  // Two-way with a vector filter: linear whatever the pattern, and as fast on long runs of one
  // byte as on ordinary text.
  return find_first_offset(text, pattern, from);
}

std::size_t find_offset(TerminatedText& text, std::string_view pattern, std::size_t from) {
  return find_first_offset(text, pattern, from);
}

int32_t find_from(std::string_view text, std::string_view pattern, int32_t start) {
  TerminatedText whole(text);
  return find_from(whole, pattern, start);
}

int32_t find_from(TerminatedText& text, std::string_view pattern, int32_t start) {
  if (pattern.empty()) return 0;
  // A start past the end counts as the end, where a pattern cannot begin.
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  const std::size_t at = find_first_offset(text, pattern, from);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

int32_t count_occurrences(std::string_view text, std::string_view pattern) {
  TerminatedText whole(text);
  return count_occurrences(whole, pattern);
}

int32_t count_occurrences(TerminatedText& text, std::string_view pattern) {
  if (pattern.empty()) return 0;
  // Each search resumes right behind the previous match, so matches never overlap; every
  // search is linear in the bytes it passes over.
  int32_t n = 0;
  std::size_t at = 0;
  while ((at = find_first_offset(text, pattern, at)) != std::string_view::npos) {
    ++n;
    at += pattern.size();
  }
  return n;
}

std::string_view middle(std::string_view text, int32_t start, int32_t n) {
  if (n <= 0) return {};
  std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return {};
  return text.substr(from, static_cast<std::size_t>(n));
}

std::string_view left(std::string_view text, int32_t n) {
  if (n <= 0) return {};
  return text.substr(0, static_cast<std::size_t>(n));
}

std::string_view rest(std::string_view text, int32_t start) {
  if (start <= 1) return text;
  std::size_t from = static_cast<std::size_t>(start) - 1;
  return from >= text.size() ? std::string_view() : text.substr(from);
}

std::string_view trim_spaces(std::string_view text) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

void spaces(int32_t n, Output& out) {
  if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
}

void insert(std::string_view text, std::string_view insertion, int32_t position, Output& out) {
  std::size_t k = position <= 1 ? 0 : static_cast<std::size_t>(position) - 1;
  if (k > text.size()) k = text.size();
  char* p = out.reserve(text.size() + insertion.size());
  // The views may point into the output's block, which reserve() may have moved; callers pass
  // views of copies (the C interface copies arguments that lie in the result area), so they are
  // stable.
  copy_bytes(p, text.data(), k);
  copy_bytes(p + k, insertion.data(), insertion.size());
  copy_bytes(p + k + insertion.size(), text.data() + k, text.size() - k);
}

namespace {

void field(std::string_view text, int32_t width, Fill fill, bool right, Output& out) {
  if (width < 0) width = 0;
  std::size_t w = static_cast<std::size_t>(width);
  std::size_t n = text.size() < w ? text.size() : w;
  std::size_t pad = w - n;
  char* p = out.reserve(w);
  if (right) {
    fill_bytes(p, fill.byte, pad);
    copy_bytes(p + pad, text.data(), n);
  } else {
    copy_bytes(p, text.data(), n);
    fill_bytes(p + n, fill.byte, pad);
  }
}

}  // namespace

void right_aligned(std::string_view text, int32_t width, Fill fill, Output& out) {
  field(text, width, fill, true, out);
}

void left_aligned(std::string_view text, int32_t width, Fill fill, Output& out) {
  field(text, width, fill, false, out);
}

void decimal(int64_t value, Output& out) {
  char buf[24];
  char* e = buf + sizeof buf;
  char* p = e;
  // Work on the magnitude as unsigned so that INT64_MIN has a text too.
  uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m);
  if (value < 0) *--p = '-';
  out.append(std::string_view(p, static_cast<std::size_t>(e - p)));
}

namespace {

void digits(uint64_t value, int bits, int bits_per_digit, Output& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (bits < 64) value &= (uint64_t{1} << bits) - 1;
  char buf[64];
  char* e = buf + sizeof buf;
  char* p = e;
  uint64_t mask = (uint64_t{1} << bits_per_digit) - 1;
  do {
    *--p = kDigits[value & mask];
    value >>= bits_per_digit;
  } while (value);
  out.append(std::string_view(p, static_cast<std::size_t>(e - p)));
}

}  // namespace

void binary(int64_t value, Width width, Output& out) {
  digits(static_cast<uint64_t>(value), static_cast<int>(width), 1, out);
}

void hex(int64_t value, Width width, Output& out) {
  digits(static_cast<uint64_t>(value), static_cast<int>(width), 4, out);
}

int64_t parse_integer(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  }
  uint64_t v = 0;  // unsigned, so overflow wraps around instead of being undefined
  for (; i < text.size(); ++i) {
    int d = hex_digit_value(text[i]);
    if (d < 0 || static_cast<unsigned>(d) >= base) break;
    v = v * base + static_cast<unsigned>(d);
  }
  return static_cast<int64_t>(negative ? 0 - v : v);
}

int prefix_compare(std::string_view a, std::string_view b, int32_t n) {
  if (n <= 0) return 0;
  std::size_t limit = static_cast<std::size_t>(n);
  std::string_view x = a.substr(0, limit), y = b.substr(0, limit);
  int c = x.compare(y);  // char_traits<char> compares as unsigned char
  return (c > 0) - (c < 0);
}

}  // namespace vondrel::text
