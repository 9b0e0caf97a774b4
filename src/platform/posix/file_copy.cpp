#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file.h"
#include "platform/posix/io.h"
#include "platform/replacing_file.h"

namespace vondrel::platform {

namespace {

// The system wants NUL-terminated names.
std::string c_path(std::string_view path) { return std::string(path); }

bool same_file(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Creates a copy target that must not exist yet.
int open_copy_target(const std::string& target, int source) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd >= 0 && same_file(fd, source)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

int copy_file(std::string_view source, std::string_view target, bool replace) {
  File from = File::open_regular(source);
  if (!from.is_open()) return errno != 0 ? errno : EINVAL;
  if (target.empty()) return ENOENT;
  struct stat st {};
  if (fstat(from.descriptor(), &st) != 0) return errno;
  if (replace) {
    // The source itself (or a hard link of it, or a link to it) as the target is left as it is.
    struct stat existing {};
    if (::stat(c_path(target).c_str(), &existing) == 0 && existing.st_dev == st.st_dev &&
        existing.st_ino == st.st_ino)
      return EINVAL;
    ReplacingFile to(target);
    to.set_mode(st.st_mode);
    to.copy_from(from);
    to.commit();
    return to.error();
  }
  std::string to_name = c_path(target);
  int to = open_copy_target(to_name, from.descriptor());
  if (to < 0) return errno;
  bool ok = posix::copy_contents(from.descriptor(), to, static_cast<int64_t>(st.st_size)) &&
            fchmod(to, st.st_mode & 0777) == 0;
  // A move keeps the times of what it moves.
  timespec times[2] = {st.st_atim, st.st_mtim};
  ok = ok && futimens(to, times) == 0;
  int error = ok ? 0 : errno;
  if (::close(to) != 0 && error == 0) error = errno;
  // A copy that was meant to make a new file leaves nothing behind when it fails.
  if (error != 0) ::unlink(to_name.c_str());
  return error;
}

RenameResult rename_no_replace(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty()) return RenameResult::failed;
  std::string old_name = c_path(from), new_name = c_path(to);
  if (renameat2(AT_FDCWD, old_name.c_str(), AT_FDCWD, new_name.c_str(), RENAME_NOREPLACE) == 0)
    return RenameResult::done;
  int error = errno;
  if (error == EEXIST) return RenameResult::target_exists;
  struct stat source {
  }, existing{};
  if (lstat(old_name.c_str(), &source) != 0) return RenameResult::failed;
  if (error == EXDEV) {
    // Across file systems only a file can be moved, by a copy and the removal of the source.
    if (!S_ISREG(source.st_mode)) return RenameResult::failed;
    if (lstat(new_name.c_str(), &existing) == 0) return RenameResult::target_exists;
    if (copy_file(from, to, false) != 0) return RenameResult::failed;
    if (::unlink(old_name.c_str()) != 0) {
      ::unlink(new_name.c_str());
      return RenameResult::failed;
    }
    return RenameResult::done;
  }
  if (error != EINVAL && error != ENOSYS) return RenameResult::failed;
  // The file system cannot rename without replacing: a hard link refuses an existing name.
  if (::link(old_name.c_str(), new_name.c_str()) == 0) {
    ::unlink(old_name.c_str());
    return RenameResult::done;
  }
  if (errno == EEXIST) return RenameResult::target_exists;
  // Folders cannot be linked: check for the target, then rename.
  if (lstat(new_name.c_str(), &existing) == 0) return RenameResult::target_exists;
  return ::rename(old_name.c_str(), new_name.c_str()) == 0 ? RenameResult::done
                                                           : RenameResult::failed;
}

}  // namespace vondrel::platform
