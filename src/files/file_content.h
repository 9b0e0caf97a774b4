// SPDX-License-Identifier: MIT
// Reading a whole file as text, writing a text to a file, counting a separator in a file.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/call/output.h"

namespace vondrel::files {

// Appends the bytes of a regular file, zero bytes included.
// Nothing when the file cannot be opened or read; folders, pipes and devices are not read.
void load_file(std::string_view path, Output& out);

// Replaces the file whole with the text's bytes, or leaves it as it was (see
// platform::ReplacingFile); 0 when written, -1 with a reason when not.
int32_t save_file(std::string_view path, std::string_view text);

// Non-overlapping occurrences of the separator in the file's text (up to its first zero byte),
// streamed through a small buffer; 0 for an empty separator or a file that cannot be read.
int32_t count_lines(std::string_view path, std::string_view separator);

}  // namespace vondrel::files
