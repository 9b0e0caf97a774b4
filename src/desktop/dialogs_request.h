// SPDX-License-Identifier: MIT
// How the arguments of the pickers become a dialog request, and how answers become results.
// Pure text work, kept apart from the dialogs so that it can be tested without a desktop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vondrel::desktop {

// A file name that a file dialog may start with: not empty, no control character and none of
// " \ / : * ? < > |.
bool is_valid_file_name(std::string_view name);

// The default file of a file dialog split at its last "/": the folder to start in ("/" for a
// file directly in the root) and the file name, which is kept only when it is valid. Without a
// "/" the folder is empty (the dialog's own choice) and the whole text is the name.
struct StartingPoint {
  std::string folder;
  std::string name;
};
StartingPoint split_default_file(std::string_view default_file);

// "Text files|*.txt|Sources|*.c;*.h" as named filters in order. Several patterns of one filter
// are separated by ";"; "*.*" matches every name, and letters match either case, as users of
// such patterns expect. The list ends at an empty description; a description without patterns
// is dropped.
struct NamedFilter {
  std::string name;
  std::vector<std::string> globs;
};
std::vector<NamedFilter> parse_filter_pattern(std::string_view pattern);

// The folder a folder dialog starts in: the argument without its trailing "/", except for "/".
std::string folder_to_start_in(std::string_view folder);

// A picked folder with a "/" at its end (the empty text stays empty).
std::string folder_result(std::string_view path);

}  // namespace vondrel::desktop
