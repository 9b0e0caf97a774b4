// SPDX-License-Identifier: MIT
// The library's texts are bytes. Where characters are needed (ZIP entry names, dialogs, the
// clipboard), a text that is valid UTF-8 is taken as UTF-8 and any other text as Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace vondrel::text {

// Whether the bytes are well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool is_utf8(std::string_view bytes);

// The text as UTF-8: unchanged when it is valid UTF-8, else every byte read as Windows-1252 (the
// five bytes that code page leaves unassigned keep their C1 code points, as Windows' own
// conversion does).
std::string utf8_from_8bit(std::string_view bytes);

}  // namespace vondrel::text
