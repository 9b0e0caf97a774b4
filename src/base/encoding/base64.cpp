// SPDX-License-Identifier: MIT
#include "base/encoding/base64.h"

#include <array>
#include <cstring>

namespace vondrel::text {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> make_decoding_table() {
  std::array<uint8_t, 256> table{};  // every other character, "=" included, counts as 0
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  table['-'] = 62;
  table['_'] = 63;
  return table;
}
constexpr std::array<uint8_t, 256> kDecodingTable = make_decoding_table();

uint8_t value_of(char c) { return kDecodingTable[static_cast<uint8_t>(c)]; }

// The two characters of every 12-bit value, so that a group of three bytes takes two lookups.
constexpr std::array<std::array<char, 2>, 4096> make_pair_table() {
  std::array<std::array<char, 2>, 4096> table{};
  for (int i = 0; i < 4096; ++i)
    table[static_cast<std::size_t>(i)] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return table;
}
constexpr std::array<std::array<char, 2>, 4096> kPairTable = make_pair_table();

bool between_groups(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::size_t base64_encode(std::string_view bytes, char* out) {
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  char* at = out;
  for (; n >= 3; n -= 3, in += 3) {
    const uint32_t group = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
    std::memcpy(at, kPairTable[group >> 12].data(), 2);
    std::memcpy(at + 2, kPairTable[group & 0xFFF].data(), 2);
    at += 4;
  }
  if (n == 2) {
    const uint32_t group = uint32_t{in[0]} << 10 | uint32_t{in[1]} << 2;
    at[0] = kAlphabet[group >> 12];
    at[1] = kAlphabet[(group >> 6) & 63];
    at[2] = kAlphabet[group & 63];
    at[3] = '=';
    at += 4;
  } else if (n == 1) {
    const uint32_t group = uint32_t{in[0]} << 4;
    at[0] = kAlphabet[group >> 6];
    at[1] = kAlphabet[group & 63];
    at[2] = '=';
    at[3] = '=';
    at += 4;
  }
  *at = '\0';
  return static_cast<std::size_t>(at - out);
}

void append_base64(std::string_view bytes, Output& out) {
  const std::size_t size = base64_encoded_size(bytes.size());
  // The encoder's NUL goes into the byte that an Output always keeps behind its text.
  char* at = out.reserve(size);
  base64_encode(bytes, at);
}

void append_base64(std::string_view bytes, std::string& out) {
  const std::size_t start = out.size();
  // The encoder's NUL needs a byte of its own behind the characters; it is cut off again.
  out.resize(start + base64_encoded_size(bytes.size()) + 1);
  out.resize(start + base64_encode(bytes, out.data() + start));
}

Base64Decoded base64_decode_into(std::string_view text, char* out) {
  Base64Decoded result;
  std::size_t i = 0;
  const std::size_t n = text.size();
  char* at = out;
  while (i < n) {
    while (i < n && between_groups(text[i])) ++i;
    if (n - i < 4) {
      *at = '\0';
      result.written = static_cast<std::size_t>(at - out);
      return result;
    }
    const uint8_t p = value_of(text[i]), q = value_of(text[i + 1]);
    const uint8_t r = value_of(text[i + 2]), s = value_of(text[i + 3]);
    *at++ = static_cast<char>(p << 2 | q >> 4);
    if (text[i + 2] != '=') {
      *at++ = static_cast<char>(q << 4 | r >> 2);
      if (text[i + 3] != '=') *at++ = static_cast<char>(r << 6 | s);
    }
    // A group that ends in "=" is passed whole as well, so that text behind it decodes as
    // the groups it holds.
    i += 4;
  }
  *at = '\0';
  result.written = static_cast<std::size_t>(at - out);
  result.whole = true;
  return result;
}

}  // namespace vondrel::text
