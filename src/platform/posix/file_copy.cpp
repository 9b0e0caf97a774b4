// SPDX-License-Identifier: MIT
#include "platform/file_copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file.h"
#include "platform/posix/target.h"
#include "platform/replacing_file.h"

namespace vondrel::platform {

int copy_file(std::string_view source, std::string_view target, bool replace) {
  File from = File::open_regular(source);
  if (!from.is_open()) return errno != 0 ? errno : EINVAL;
  if (target.empty()) return ENOENT;
  struct stat st {};
  if (fstat(from.descriptor(), &st) != 0) return errno;
  if (replace) {
    // The source itself (or a hard link of it, or a link to it) as the target is left as it is.
    struct stat existing {};
    if (::stat(std::string(target).c_str(), &existing) == 0 && existing.st_dev == st.st_dev &&
        existing.st_ino == st.st_ino)
      return EINVAL;
  }
  ReplacingFile to(target, replace ? Placement::any : Placement::new_name);
  to.set_mode(st.st_mode);
  if (!replace) to.keep_times_and_owner_of(from);
  to.copy_from(from);
  to.commit();
  return to.error();
}

int rename_no_replace(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty()) return ENOENT;
  // Both folders are walked as a write beside a link is (see posix/target.h), so a folder
  // link another user planted in a shared folder moves nothing into or out of its target. A
  // trailing "/" only says that a folder is meant.
  auto trimmed = [](std::string_view p) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    return p;
  };
  posix::Target source, target;
  if (int error = posix::find_target(trimmed(from), false, source)) return error;
  if (int error = posix::find_target(trimmed(to), false, target)) return error;
  const int sf = source.folder.get(), tf = target.folder.get();
  const char* sn = source.name.c_str();
  const char* tn = target.name.c_str();
  if (renameat2(sf, sn, tf, tn, RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error == EEXIST) return EEXIST;
  struct stat st {};
  if (fstatat(sf, sn, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (error == EXDEV) {
    // Across file systems only a file can be moved: a copy that appears whole under its new
    // name, then the removal of the source.
    if (!S_ISREG(st.st_mode)) return EXDEV;
    if (int copy_error = copy_file(from, to, false)) return copy_error;
    if (unlinkat(sf, sn, 0) != 0) {
      error = errno;
      unlinkat(tf, tn, 0);
      return error;
    }
    return 0;
  }
  if (error != EINVAL && error != ENOSYS) return error;
  // The file system cannot rename without replacing: a hard link refuses an existing name.
  if (linkat(sf, sn, tf, tn, 0) == 0) {
    unlinkat(sf, sn, 0);
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // Folders cannot be linked: check for the target, then rename.
  if (fstatat(tf, tn, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(sf, sn, tf, tn) == 0 ? 0 : errno;
}

}  // namespace vondrel::platform
