#include "files/file_operations.h"

#include "base/last_error.h"
#include "platform/file_system.h"

namespace vondrel::files {

int32_t make_directory(std::string_view path) {
  std::size_t end = path.find_last_not_of(" /\\");
  if (end == std::string_view::npos) return 0;
  return platform::make_folder(path.substr(0, end + 1)) ? 1 : 0;
}

int32_t remove_file(std::string_view path) { return platform::remove_file(path) ? 1 : 0; }

int32_t move_file(std::string_view source, std::string_view target) {
  int error = platform::copy_file(source, target, true);
  if (error == 0) return 1;
  base::fail("Movefile", base::error_text(error));
  return 0;
}

int32_t name_file(std::string_view from, std::string_view to) {
  return platform::rename_no_replace(from, to) == platform::RenameResult::done ? 1 : 0;
}

}  // namespace vondrel::files
