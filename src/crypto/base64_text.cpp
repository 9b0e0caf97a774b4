// SPDX-License-Identifier: MIT
#include "crypto/base64_text.h"

#include "base/encoding/base64.h"

namespace vondrel::crypto {

// Passes Base64 encoding and decoding on to the shared codec, appending the result to the output.
void encode_base64_text(std::string_view text, Output& out) { text::append_base64(text, out); }

void decode_base64_text(std::string_view text, Output& out) {
  const std::size_t start = out.size();
  const std::size_t capacity = text::base64_decoded_capacity(text.size());
  char* at = out.reserve(capacity);
  const text::Base64Decoded decoded = text::base64_decode_into(text, at);
  // Gives back the reserved bytes the decoder left unused, keeping what the output held before.
  out.truncate(start + decoded.written);
}

}  // namespace vondrel::crypto
