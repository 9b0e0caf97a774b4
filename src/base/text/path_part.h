// SPDX-License-Identifier: MIT
// Parts of a path. Both "\" and "/" separate folders, and a path may be wrapped in double quotes
// (as a command line names a program): a leading quote is skipped and a quote ends the part.
#pragma once

#include <string_view>

namespace vondrel::files {

// The part of a path after its last "\" or "/" (the whole path when it has neither), up to the
// first double quote. ‘"C:\Tools\run.exe"’ gives ‘run.exe’; a path ending in a separator gives
// the empty text.
inline std::string_view file_part(std::string_view path) {
  if (!path.empty() && path.front() == '"') path.remove_prefix(1);
  std::size_t at = path.find_last_of("\\/");
  if (at != std::string_view::npos) path.remove_prefix(at + 1);
  return path.substr(0, path.find('"'));
}

// The part of a path from its start (after a leading double quote) up to and including the last
// "/" or "\" before the end or before the first "|"; empty when there is no such separator.
inline std::string_view folder_part(std::string_view path) {
  if (!path.empty() && path.front() == '"') path.remove_prefix(1);
  std::string_view before_bar = path.substr(0, path.find('|'));
  std::size_t at = before_bar.find_last_of("/\\");
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at + 1);
}

// The text after the last "." of the file part, up to the first double quote; empty when the
// file part has no "." (‘archive.tar.gz’ gives ‘gz’, ‘.profile’ gives ‘profile’, ‘name.’ and
// ‘C:\my.dir\readme’ give the empty text).
inline std::string_view extension_part(std::string_view path) {
  std::size_t at = path.find_last_of(".\\/");
  if (at == std::string_view::npos || path[at] != '.') return {};
  path.remove_prefix(at + 1);
  return path.substr(0, path.find('"'));
}

// The path without its trailing "/" characters, keeping a root of "/" alone ("/usr/" gives
// "/usr", "//" gives "/"). A trailing "/" makes the system follow a link that names a folder.
inline std::string_view without_trailing_slashes(std::string_view path) {
  std::size_t end = path.find_last_not_of('/');
  return end == std::string_view::npos ? path.substr(0, 1) : path.substr(0, end + 1);
}

}  // namespace vondrel::files
