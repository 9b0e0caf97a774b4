// SPDX-License-Identifier: MIT
// Text encodings: the UTF-8 check agrees with a plain decoder of the well-formed forms, and any
// bytes become valid UTF-8 that keeps valid text as it is and reads other text byte by byte.
#include <cstdint>
#include <string>

#include "base/text/text_encoding.h"
#include "fuzz_support.h"

using namespace vondrel;
using fuzz::require;

namespace {

// Decodes one character at `at`, or returns false when the bytes there are not a well-formed
// UTF-8 form: shortest form only, no surrogates, nothing above U+10FFFF.
bool decode_one(std::string_view s, std::size_t& at, uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(at);
  std::size_t length;
  uint32_t least;
  if (lead < 0x80) {
    code = lead;
    ++at;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, least = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, least = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, least = 0x10000, code = lead & 0x07;
  } else {
    return false;
  }
  if (s.size() - at < length) return false;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  at += length;
  return true;
}

bool plain_is_utf8(std::string_view s) {
  uint32_t code;
  for (std::size_t at = 0; at < s.size();) {
    if (!decode_one(s, at, code)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const bool valid = text::is_utf8(bytes);
  require(valid == plain_is_utf8(bytes), "the check agrees with the plain decoder");

  const std::string converted = text::utf8_from_8bit(bytes);
  require(plain_is_utf8(converted), "the conversion gives valid UTF-8");
  if (valid) {
    require(converted == bytes, "valid text stays as it is");
    return 0;
  }
  // One character per byte: ASCII and the Latin-1 range as they are, 0x80-0x9F above ASCII.
  std::size_t at = 0;
  for (char c : bytes) {
    uint32_t code = 0;
    require(at < converted.size() && decode_one(converted, at, code), "a character per byte");
    const uint8_t b = static_cast<uint8_t>(c);
    require(b >= 0x80 && b < 0xA0 ? code >= 0x80 : code == b, "each byte's character");
  }
  require(at == converted.size(), "nothing behind the characters");
  return 0;
}
