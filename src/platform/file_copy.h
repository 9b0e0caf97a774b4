// SPDX-License-Identifier: MIT
// Copies and renames of files, the two ways a file moves.
#pragma once

#include <string_view>

#include "platform/file.h"

namespace vondrel::platform {

// Copies a regular file's bytes and permission bits to the target; 0 when done, else the errno of
// the failure. With replace the target is replaced whole or not at all (see ReplacingFile).
// Without, the copy is made as a new file under a name that must be free (EEXIST when it is
// taken, a link there included), keeps the source's access and write times (and, for root, its
// owner) as a move does, and appears under its name only complete: a copy that fails or is
// killed leaves no target behind. A target that is the source itself is refused (EINVAL) and
// left untouched. The watch follows the bytes (see CopyWatch); a copy it stops leaves the target
// as it was.
int copy_file(std::string_view source, std::string_view target, bool replace,
              const CopyWatch& watch = {});

// Renames or moves an entry without ever replacing an existing target; 0, or the errno of the
// failure (EEXIST: the target exists). A file is moved across file systems by a copy (see
// copy_file without replace) and then the removal of the source, so until the whole copy is in
// place the source is still there. The watch follows such a copy.
int rename_no_replace(std::string_view from, std::string_view to, const CopyWatch& watch = {});

}  // namespace vondrel::platform
