// SPDX-License-Identifier: MIT
// Questions about paths, files and well-known folders; nothing on disk is changed.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/call/output.h"

namespace vondrel::files {

// The size in bytes of the file a path names, -1 when there is none, -2 for a folder. "*" and
// "?" in the last part of the path are wildcards: the first entry of the folder's listing that
// fits decides. Trailing "/" are ignored; a symbolic link stands for what it points to.
int64_t file_size_query(std::string_view path);

// 1 for a file of at least one byte; 0 for an empty file, a folder or nothing.
int32_t file_exists(std::string_view path);
double file_size(std::string_view path);

// Attribute bits of the entry itself (a link is not followed): 0x10 folder (also a link to one),
// 0x01 read-only (the system denies the caller writing it), 0x02 hidden (the name begins with
// "."), 0x400 symbolic link, 0x80 for a regular file with none of these; -1 when missing.
int32_t file_attribute(std::string_view path);

// The local date "%yyyy:%mm:%dd" of a time stamp: 1 creation (the birth time where the file
// system records it, else the last status change), 2 last access, 3 last write. Any other
// selector, or no entry, gives the date value 0 (1970:01:01).
void files_date(std::string_view path, int32_t which, Output& out);

void file_extension(std::string_view path, Output& out);
void extract_file_name(std::string_view path, Output& out);

// Folders, each ending in "/"; the empty text when the system cannot tell.
void current_dir(Output& out);
// TMPDIR when it names a folder, else /tmp, in canonical form.
void temp_dir(Output& out);
// HOME when it is set and absolute, else the user database's entry for the effective user.
void home_directory(Output& out);

// Free space of the file system holding the path (the current directory for the empty text),
// in whole MiB, blocks reserved for root included. A failure shows "Drive not ready!" and
// gives 0.
double free_size(std::string_view path);

}  // namespace vondrel::files
