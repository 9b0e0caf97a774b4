// SPDX-License-Identifier: MIT
// Packed files: ZIP archives built from files on disk under numbers the caller chooses.
//
// Each addition is on disk when the call returns: the new entry is written where the archive's
// directory began and the directory is written again after it, so after every AddPackedFile the
// file is a complete archive and the source file has been read and closed. A failed addition
// (a full disk, say) puts the archive back as it was before the call. Each export gives 0 when
// it did its work and -1 with a reason (base/call/last_error.h) when it did not.
//
// Any thread may call them: a number names the same archive on every thread, two additions to
// one archive take turns, and additions to different archives run in parallel.
#pragma once

#include <cstdint>
#include <string_view>

namespace vondrel::archive {

// Starts a new archive at the path under the number, closing an archive the number held. An
// existing file at the path is removed first; nothing is written until an addition. -1 starts
// an archive that only closing all archives reaches; other negative numbers are refused.
int32_t make_packed_file(std::string_view path, int32_t number);

// Adds a regular file's bytes under the entry name (stored as UTF-8, "\" as "/", without a
// drive prefix or leading "/"). Refused for a number without an open archive, a source that is
// not a readable regular file, a name that is empty, ends in "/", has an empty or ".." part, or
// is in the archive already.
int32_t add_packed_file(std::string_view source, std::string_view entry_name, int32_t number);

// Closes the archive under the number, or every open archive for -1.
int32_t close_packed_file(int32_t number);

}  // namespace vondrel::archive
