// The library's texts are bytes; GTK wants UTF-8. Bytes that already form valid UTF-8 are taken
// as UTF-8, anything else as Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace vondrel::desktop {

bool is_valid_utf8(std::string_view bytes);

// `bytes` unchanged when it is valid UTF-8, else each byte decoded as Windows-1252.
std::string display_text(std::string_view bytes);

}  // namespace vondrel::desktop
