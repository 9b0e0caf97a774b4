// The library's 8-bit texts as the characters the desktop needs.
#pragma once

#include <string>
#include <string_view>

namespace vondrel::desktop {

// UTF-8 for `bytes`: every valid UTF-8 sequence stays as it is, and every other byte is read as
// Windows-1252 (the five bytes that code page leaves unassigned become U+0081 and the like).
std::string utf8_from_8bit(std::string_view bytes);

}  // namespace vondrel::desktop
