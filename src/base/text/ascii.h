// SPDX-License-Identifier: MIT
// ASCII letter case and line breaks, for protocol words, header names and format tokens. Only
// "A" to "Z" and "a" to "z" have a case here: the library's texts are bytes, and no locale decides
// what a byte above 127 means.
#pragma once

#include <string_view>

namespace vondrel::text {

constexpr bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Whether the texts are the same with ASCII letter case ignored.
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Whether the text begins with the prefix, ASCII letter case ignored.
constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// True when the text holds a CR or LF. Such a header or command argument would end its line
// early and let the rest of the text pass as protocol lines or header fields of its own.
constexpr bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// True when the text holds a byte below 0x20 or DEL (0x7F): a URL with one goes out in a request
// line, where a CR or LF would end it early and the other control bytes are read each server's
// own way; a stored name with one shows in a listing as a name that is not there.
constexpr bool has_control_byte(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace vondrel::text
