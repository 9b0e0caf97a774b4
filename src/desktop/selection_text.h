// SPDX-License-Identifier: MIT
// The two text encodings of the clipboard's offers: UTF8_STRING, and STRING, which is ISO 8859-1
// (X11 selection targets, which Wayland clients offer as MIME types too).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vondrel::desktop {

// Appends ISO 8859-1 text as UTF-8.
inline void append_latin1_as_utf8(std::string& out, std::string_view latin1) {
  for (char c : latin1) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
}

// ISO 8859-1 for well-formed UTF-8 text; characters outside it become "?". Sets `exact` to
// whether every character had a place.
inline std::string latin1_from_utf8(std::string_view utf8, bool& exact) {
  std::string out;
  out.reserve(utf8.size());
  exact = true;
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<uint8_t>(utf8[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 2 && lead <= 0xC3 && i + 1 < utf8.size()) {
      out.push_back(
          static_cast<char>(((lead & 0x1F) << 6) | (static_cast<uint8_t>(utf8[i + 1]) & 0x3F)));
    } else if (length == 1) {
      out.push_back(static_cast<char>(lead));
    } else {
      out.push_back('?');
      exact = false;
    }
    i += length;
  }
  return out;
}

}  // namespace vondrel::desktop
