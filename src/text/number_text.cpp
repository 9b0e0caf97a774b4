// SPDX-License-Identifier: MIT
// Number and hex text: a quick test for a leading number, hex digit pairs to bytes and back, and
// the binary digits of an integer.
#include "base/text/text_primitives.h"
#include "text/text_functions.h"

namespace vondrel::text {

namespace {

// The value of a hex digit, read from its low five bits so that both letter cases work. Bytes
// that are not hex digits are not rejected: they give whatever value the same rule gives them
// (a space 9, "G" 7), so every text decodes.
unsigned nibble(unsigned char b) {
  unsigned x = b & 0x1Fu;
  return x < 7 ? x + 9 : x & 0x0Fu;
}

}  // namespace

int32_t is_numeric(std::string_view text) {
  if (text.empty()) return 0;
  char c = text[0];
  return c == '-' || (c >= '0' && c <= '9');
}

void hex_to_string(std::string_view hex, Output& out) {
  // A digit left without a partner at the end is dropped; a pair that gives the byte 0 ends the
  // text, since a text cannot hold that byte.
  const std::size_t room = hex.size() / 2;
  char* p = out.reserve(room);
  std::size_t made = 0;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned byte = nibble(static_cast<unsigned char>(hex[i])) << 4 |
                    nibble(static_cast<unsigned char>(hex[i + 1]));
    if (byte == 0) break;
    p[made++] = static_cast<char>(byte);
  }
  out.give_back(room - made);
}

void string_to_hex(std::string_view text, Output& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char* p = out.reserve(2 * text.size());
  for (unsigned char c : text) {
    *p++ = kDigits[c >> 4];
    *p++ = kDigits[c & 0x0F];
  }
}

void bin2bin_str(int32_t value, Output& out) { binary(value, Width::quad, out); }

}  // namespace vondrel::text
