// SPDX-License-Identifier: MIT
// The Base64 exports over the codec in base/encoding/base64.h.
#pragma once

#include <string_view>

#include "base/call/output.h"

namespace vondrel::crypto {

// The Base64 text of a text, and the decoded bytes, zero bytes included (a caller that reads the
// result as a NUL-terminated text sees them up to the first).
void encode_base64_text(std::string_view text, Output& out);
void decode_base64_text(std::string_view text, Output& out);

}  // namespace vondrel::crypto
