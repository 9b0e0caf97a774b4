// SPDX-License-Identifier: MIT
// Making, copying, renaming and removing files and folders. Each gives 1 on success, else 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace vondrel::files {

// Creates the last folder of the path (trailing spaces, "/" and "\" removed); 0 when it exists
// already or its parent is missing.
int32_t make_directory(std::string_view path);

// Removes a file or a symbolic link; never a folder.
int32_t remove_file(std::string_view path);

// Copies a file onto the target, replacing an existing one; the source stays.
int32_t move_file(std::string_view source, std::string_view target);

// Renames or moves a file or folder; never replaces an existing target.
int32_t name_file(std::string_view from, std::string_view to);

// Whole mode (an empty pattern or "*.*"): removes everything in the folder and the folder; 1 when
// it is gone. Pattern mode: removes the files fitting the pattern ("*" and "?") in the folder and
// all its subfolders, keeps every folder, and gives 1 when the folder itself held a fitting entry.
// Symbolic links are removed as entries, never followed: the walk stays inside the tree.
int32_t remove_directory(std::string_view folder, std::string_view pattern);

}  // namespace vondrel::files
