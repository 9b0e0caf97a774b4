// SPDX-License-Identifier: MIT
#include "files/file_operations.h"

#include <cerrno>

#include "base/last_error.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"

namespace vondrel::files {

namespace {

// 1 when the operation worked, else records the system's reason and gives 0.
int32_t done_or_failed(std::string_view export_name, int error) {
  if (error == 0) return 1;
  base::fail(export_name, error);
  return 0;
}

}  // namespace

int32_t make_directory(std::string_view path) {
  std::size_t end = path.find_last_not_of(" /\\");
  if (end == std::string_view::npos) {
    base::fail("MakeDirectory", "no folder name", EINVAL);
    return 0;
  }
  return done_or_failed("MakeDirectory", platform::make_folder(path.substr(0, end + 1)));
}

int32_t remove_file(std::string_view path) {
  return done_or_failed("RemoveFile", platform::remove_file(path));
}

int32_t move_file(std::string_view source, std::string_view target) {
  return done_or_failed("Movefile", platform::copy_file(source, target, true));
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
