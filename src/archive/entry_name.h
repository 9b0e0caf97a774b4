// Entry names of ZIP archives are stored as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vondrel::archive {

// Whether the bytes are well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool is_utf8(std::string_view text);

// The name as UTF-8: valid UTF-8 stays as it is, any other text is read as Windows-1252.
std::string entry_name_utf8(std::string_view name);

}  // namespace vondrel::archive
