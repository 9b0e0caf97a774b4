// SPDX-License-Identifier: MIT
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/descriptor.h"
#include "platform/posix/target.h"

namespace vondrel::platform {

namespace {

// The system wants NUL-terminated names.
std::string c_path(std::string_view path) { return std::string(path); }

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::folder;
  if (S_ISLNK(mode)) return FileKind::link;
  return FileKind::other;
}

}  // namespace

std::optional<FileInfo> file_info(std::string_view path, bool follow_links) {
  Descriptor entry;
  if (int error = posix::open_walked(path, follow_links, O_PATH, entry)) {
    errno = error;
    return std::nullopt;
  }
  struct statx sx {};
  // The empty name with AT_EMPTY_PATH asks about the descriptor itself, so the answer belongs to
  // the entry the walk reached, even if the path is renamed meanwhile.
  if (statx(entry.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return std::nullopt;
  FileInfo info;
  info.kind = kind_of(sx.stx_mode);
  info.size = static_cast<int64_t>(sx.stx_size);
  info.access_time = sx.stx_atime.tv_sec;
  info.write_time = sx.stx_mtime.tv_sec;
  info.change_time = sx.stx_ctime.tv_sec;
  // Not every file system keeps a creation time. The mask tells whether one was filled in; without
  // it the field is left alone, since a zero would read as 1970.
  if (sx.stx_mask & STATX_BTIME) info.birth_time = sx.stx_btime.tv_sec;
  return info;
}

// True only when the entry was reached and the system refuses writing for one of the four reasons
// below. A path that cannot be opened gives false, so false does not promise that a write will
// succeed.
bool write_denied(std::string_view path) {
  Descriptor entry;
  if (posix::open_walked(path, true, O_PATH, entry) != 0) return false;
  // AT_EACCESS checks with the effective user and group, which a real open is judged by, instead
  // of the real ones.
  if (faccessat(entry.get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return false;
  return errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY;
}

bool list_folder(std::string_view folder, const std::function<bool(std::string_view)>& visit) {
  Descriptor opened;
  if (int error = posix::open_walked(folder, true, O_RDONLY | O_DIRECTORY, opened)) {
    errno = error;
    return false;
  }
  DIR* dir = fdopendir(opened.get());
  if (!dir) return false;
  // From here closedir closes the descriptor. Released before fdopendir succeeded, it would leak
  // on failure; not released at all, it would be closed twice.
  opened.release();
  // The names "." and ".." are passed on too. Each view points into the directory stream's buffer,
  // so a visitor that keeps a name must copy it. Stopping early still counts as success.
  while (dirent* entry = readdir(dir))
    if (!visit(entry->d_name)) break;
  closedir(dir);
  return true;
}

std::optional<std::string> current_folder() {
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  // Linux can report a working folder outside the current root with a prefix in place of the
  // leading slash; such a path is of no use to open anything.
  if (!cwd || cwd.get()[0] != '/') return std::nullopt;
  return std::string(cwd.get());
}

std::optional<std::string> canonical_path(std::string_view path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(c_path(path).c_str(), nullptr),
                                                   &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

std::optional<std::string> user_database_home() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024, '\0');
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int err = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    // Doubling ends at 1 MiB: from 1024 bytes that is ten rounds, after which ERANGE falls through
    // to the failure below.
    if (err == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (err != 0 || !found || !found->pw_dir || found->pw_dir[0] == '\0') return std::nullopt;
    return std::string(found->pw_dir);
  }
}

std::optional<uint64_t> free_bytes(std::string_view path) {
  Descriptor entry;
  if (int error = posix::open_walked(path, true, O_PATH, entry)) {
    errno = error;
    return std::nullopt;
  }
  struct statvfs vfs {};
  if (fstatvfs(entry.get(), &vfs) != 0) return std::nullopt;
  return static_cast<uint64_t>(vfs.f_bfree) * static_cast<uint64_t>(vfs.f_frsize);
}

int make_folder(std::string_view path) {
  posix::Target found;
  if (int error = posix::find_target(path, false, found))
    return error == EISDIR && found.name.empty() ? EEXIST : error;
  return ::mkdirat(found.folder.get(), found.name.c_str(), 0777) == 0 ? 0 : errno;
}

int remove_file(std::string_view path) {
  posix::Target found;
  if (int error = posix::find_target(path, false, found)) return error;
  // Without AT_REMOVEDIR a folder is refused, and a link is removed itself while its target stays.
  return ::unlinkat(found.folder.get(), found.name.c_str(), 0) == 0 ? 0 : errno;
}

}  // namespace vondrel::platform
