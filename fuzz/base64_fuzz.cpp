// SPDX-License-Identifier: MIT
// Base64: decoding any text stays inside the buffer its capacity promises; any bytes come back
// from their text (with line breaks between groups too); canonical text comes back from its bytes.
#include <algorithm>
#include <memory>
#include <string>

#include "base/encoding/base64.h"
#include "crypto/base64_text.h"
#include "fuzz_support.h"

using namespace vondrel;
using fuzz::require;

namespace {

bool standard_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Decoded into a heap block of exactly the promised size, so that a byte beyond it is reported.
std::string decode(std::string_view text, bool& whole) {
  const std::size_t capacity = text::base64_decoded_capacity(text.size());
  auto block = std::make_unique<char[]>(capacity + 1);
  const text::Base64Decoded d = text::base64_decode_into(text, block.get());
  require(d.written <= capacity, "no more bytes than the capacity");
  require(block[d.written] == '\0', "a NUL behind the bytes");
  whole = d.whole;
  return std::string(block.get(), d.written);
}

std::string encode(std::string_view bytes) {
  const std::size_t size = text::base64_encoded_size(bytes.size());
  auto block = std::make_unique<char[]>(size + 1);
  require(text::base64_encode(bytes, block.get()) == size, "the promised number of characters");
  require(block[size] == '\0', "a NUL behind the text");
  return std::string(block.get(), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);

  bool whole = false;
  const std::string decoded = decode(bytes, whole);
  {
    Output out;
    crypto::decode_base64_text(bytes, out);
    require(out.view() == decoded, "the export gives every decoded byte, zeros included");
  }
  if (bytes.size() % 4 == 0 && std::all_of(bytes.begin(), bytes.end(), standard_character)) {
    require(whole && encode(decoded) == bytes, "canonical text comes back from its bytes");
    std::string url_safe(bytes);
    for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
    bool url_whole = false;
    require(decode(url_safe, url_whole) == decoded, "the URL-safe letters mean the same");
  }

  const std::string text = encode(bytes);
  {
    Output out;
    crypto::encode_base64_text(bytes, out);
    require(out.view() == text, "the export gives the same text");
  }
  require(decode(text, whole) == bytes && whole, "bytes come back from their text");
  // Lines of 76 characters; a break behind the last group would make the count 0, as it should.
  std::string broken = text.empty() ? "" : "\n";
  for (std::size_t at = 0; at < text.size(); at += 76) {
    if (at) broken += "\r\n\t";
    broken += text.substr(at, 76);
  }
  require(decode(broken, whole) == bytes && whole, "line breaks between groups are skipped");
  return 0;
}
