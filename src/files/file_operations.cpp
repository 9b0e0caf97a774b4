// SPDX-License-Identifier: MIT
#include "files/file_operations.h"

#include <cerrno>

#include "base/last_error.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"

namespace vondrel::files {

namespace {

// Records the system's reason (errno) for a failed operation and gives the failure result 0.
int32_t failed(std::string_view export_name) {
  base::fail(export_name, errno != 0 ? errno : EIO);
  return 0;
}

}  // namespace

int32_t make_directory(std::string_view path) {
  std::size_t end = path.find_last_not_of(" /\\");
  if (end == std::string_view::npos) {
    base::fail("MakeDirectory", "no folder name", EINVAL);
    return 0;
  }
  return platform::make_folder(path.substr(0, end + 1)) ? 1 : failed("MakeDirectory");
}

int32_t remove_file(std::string_view path) {
  return platform::remove_file(path) ? 1 : failed("RemoveFile");
}

int32_t move_file(std::string_view source, std::string_view target) {
  int error = platform::copy_file(source, target, true);
  if (error == 0) return 1;
  base::fail("Movefile", error);
  return 0;
}

int32_t name_file(std::string_view from, std::string_view to) {
  int error = platform::rename_no_replace(from, to);
  if (error == 0) return 1;
  if (error == EEXIST)
    base::fail("NameFile", "the target exists", EEXIST);
  else
    base::fail("NameFile", error);
  return 0;
}

}  // namespace vondrel::files
