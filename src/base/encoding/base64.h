// SPDX-License-Identifier: MIT
// Base64 with the standard alphabet, "=" padding and no line breaks. The decoder also takes the
// URL-safe "-" and "_", counts any other character as 0, and skips TAB, LF and CR only between
// groups of four.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/call/output.h"

namespace vondrel::text {

// Characters of the Base64 text of n bytes, and bytes a decoder writes at most for n characters
// (neither counts the NUL that both write behind their output).
constexpr std::size_t base64_encoded_size(std::size_t n) { return (n + 2) / 3 * 4; }
constexpr std::size_t base64_decoded_capacity(std::size_t n) { return n / 4 * 3; }

// Writes the Base64 text of the bytes and a NUL at `out`, which holds
// base64_encoded_size(bytes.size()) + 1 bytes; returns the characters written.
std::size_t base64_encode(std::string_view bytes, char* out);

// Appends the Base64 text of the bytes.
void append_base64(std::string_view bytes, Output& out);
void append_base64(std::string_view bytes, std::string& out);

struct Base64Decoded {
  std::size_t written = 0;  // bytes written before the NUL
  bool whole = false;       // the text ended exactly at the end of a group
};

// Decodes the text into `out`, which holds base64_decoded_capacity(text.size()) + 1 bytes, and
// puts a NUL behind the bytes. Decoding stops at a group with fewer than four characters.
Base64Decoded base64_decode_into(std::string_view text, char* out);

// The decoder's count: the bytes decoded when the text ended on a whole group, else 0 (the
// bytes are in the buffer all the same).
inline std::size_t base64_decode(std::string_view text, char* out) {
  const Base64Decoded d = base64_decode_into(text, out);
  return d.whole ? d.written : 0;
}

}  // namespace vondrel::text
