// Parts of a path. Both "\" and "/" separate folders.
#pragma once

#include <string_view>

namespace vondrel::files {

// The part of a path after its last "\" or "/" (the whole path when it has neither).
inline std::string_view file_part(std::string_view path) {
  std::size_t at = path.find_last_of("\\/");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace vondrel::files
