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

namespace {

// Copies an open file into the new file as copy_file does.
int copy_into(const File& from, ReplacingFile& to, bool replace, const CopyWatch& watch) {
  struct stat st {};
  if (fstat(from.descriptor(), &st) != 0) return errno;
  to.set_mode(st.st_mode);
  if (!replace) to.keep_times_and_owner_of(from);
  to.copy_from(from, watch);
  to.commit();
  return to.error();
}

// Copies an open file to the target as copy_file does.
int copy_open_file(const File& from, std::string_view target, bool replace,
                   const CopyWatch& watch) {
  if (target.empty()) return ENOENT;
  struct stat st {};
  if (fstat(from.descriptor(), &st) != 0) return errno;
  if (replace) {
    // The source itself (or a hard link of it, or a link to it) as the target is left as it is.
    struct stat existing {};
    Descriptor named;
    if (posix::open_walked(target, true, O_PATH, named) == 0 &&
        fstat(named.get(), &existing) == 0 && existing.st_dev == st.st_dev &&
        existing.st_ino == st.st_ino)
      return EINVAL;
  }
  ReplacingFile to(target, replace ? Placement::any : Placement::new_name);
  return copy_into(from, to, replace, watch);
}

// Moves a regular file to another file system: a copy of the file opened in its walked folder,
// which appears whole under its new name, then the removal of the source, but only while the
// name still stands for the file that was copied. Nothing is opened by path again, so a folder
// or link swapped in meanwhile neither lends the copy another file nor loses this one.
int move_across(const posix::Target& source, const posix::Target& target, const CopyWatch& watch) {
  const char* name = source.name.c_str();
  File from(::openat(source.folder.get(), name,
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!from.is_open()) return errno;
  struct stat copied {};
  if (fstat(from.descriptor(), &copied) != 0) return errno;
  if (!S_ISREG(copied.st_mode)) return EXDEV;
  fcntl(from.descriptor(), F_SETFL, fcntl(from.descriptor(), F_GETFL) & ~O_NONBLOCK);
  Descriptor folder(fcntl(target.folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!folder.is_open()) return errno;
  ReplacingFile to(std::move(folder), target.name, Placement::new_name);
  if (int error = copy_into(from, to, false, watch)) return error;
  struct stat now {};
  int error = 0;
  if (fstatat(source.folder.get(), name, &now, AT_SYMLINK_NOFOLLOW) != 0)
    error = errno;
  else if (now.st_dev != copied.st_dev || now.st_ino != copied.st_ino)
    error = ENOENT;  // the name stands for another file now: that one stays, the copy goes
  else if (unlinkat(source.folder.get(), name, 0) != 0)
    error = errno;
  if (error != 0) unlinkat(target.folder.get(), target.name.c_str(), 0);
  return error;
}

}  // namespace

int copy_file(std::string_view source, std::string_view target, bool replace,
              const CopyWatch& watch) {
  File from = File::open_regular(source);
  if (!from.is_open()) return errno != 0 ? errno : EINVAL;
  return copy_open_file(from, target, replace, watch);
}

int rename_no_replace(std::string_view from, std::string_view to, const CopyWatch& watch) {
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
  // Across file systems only a file can be moved.
  if (error == EXDEV) return S_ISREG(st.st_mode) ? move_across(source, target, watch) : EXDEV;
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
