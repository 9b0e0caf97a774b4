// Copies and renames of files, the two ways a file moves.
#pragma once

#include <string_view>

namespace vondrel::platform {

// Copies a regular file's bytes and permission bits to the target; 0 when done, else the errno of
// the failure. With replace the target is replaced whole or not at all (see ReplacingFile).
// Without, an existing target makes the copy fail, the copy also keeps the source's access and
// write times (as a move does), and a copy that fails leaves no target behind. A target that is
// the source itself is refused (EINVAL) and left untouched.
int copy_file(std::string_view source, std::string_view target, bool replace);

enum class RenameResult { done, target_exists, failed };

// Renames or moves an entry without ever replacing an existing target. A file is moved across
// file systems by a copy and the removal of the source.
RenameResult rename_no_replace(std::string_view from, std::string_view to);

}  // namespace vondrel::platform
