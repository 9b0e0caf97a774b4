// SPDX-License-Identifier: MIT
#include "files/file_operations.h"

#include <cerrno>

#include "base/call/last_error.h"
#include "base/call/progress.h"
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

// Reports a copy's bytes to the call's progress function.
platform::CopyWatch watch_of(base::Progress& progress) {
  if (!progress.on()) return {};
  return [&progress](int64_t copied, int64_t total, bool done) {
    if (done) return progress.finish();
    return copied == 0 ? progress.start(total) : progress.reach(copied);
  };
}

// The failure result 0 with the reason: the system's, or the cancel's.
int32_t copy_failed(std::string_view export_name, int error, const base::Progress& progress) {
  if (error == ECANCELED && progress.cancelled())
    base::cancelled(export_name);
  else if (error == EEXIST && export_name == "NameFile")
    base::fail(export_name, "the target exists", EEXIST);
  else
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
  base::Progress progress;
  int error = platform::copy_file(source, target, true, watch_of(progress));
  return error == 0 ? 1 : copy_failed("Movefile", error, progress);
}

int32_t name_file(std::string_view from, std::string_view to) {
  // A rename moves no bytes and reports nothing; a move to another file system copies them.
  base::Progress progress;
  int error = platform::rename_no_replace(from, to, watch_of(progress));
  return error == 0 ? 1 : copy_failed("NameFile", error, progress);
}

}  // namespace vondrel::files
