// SPDX-License-Identifier: MIT
#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/target.h"

namespace vondrel::platform {

// Holds a folder open by descriptor and lists, enters and clears it relative to that descriptor,
// so a path renamed or replaced meanwhile does not redirect the work. A folder from open()
// normally also keeps its parent's descriptor and its own name, which remove() needs; one from
// open_child() has neither and is removed through remove_child() of the folder above. The system
// removes only empty folders, so the contents must go first.
Folder::Folder(int fd) : fd_(fd) {
  struct statx sx {};
  if (fd_.is_open() && statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 &&
      (sx.stx_mask & STATX_MNT_ID))
    mount_ = sx.stx_mnt_id;
}

int Folder::open(std::string_view path, Folder& folder) {
  posix::Target found;
  int error = posix::find_target(path, false, found);
  if (error == EISDIR && found.name.empty()) {
    // A path such as "." or "a/..": the folder is walked, but has no name to be removed by.
    folder = Folder(::openat(found.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.is_open() ? 0 : errno;
  }
  if (error != 0) return error;
  // O_NOFOLLOW makes the open fail if the name has become a link since the walk.
  Folder opened(::openat(found.folder.get(), found.name.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.is_open()) return errno;
  opened.parent_ = std::move(found.folder);
  opened.name_ = std::move(found.name);
  folder = std::move(opened);
  return 0;
}

int Folder::remove() const {
  if (!parent_.is_open()) return EINVAL;
  struct stat mine {
  }, named{};
  if (fstat(fd_.get(), &mine) != 0) return errno;
  if (fstatat(parent_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  // Device and inode together identify the folder. If another one now bears the name, it stays and
  // the caller gets ENOENT.
  if (mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) return ENOENT;
  return ::unlinkat(parent_.get(), name_.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

Folder Folder::open_child(const std::string& name) const {
  return Folder(::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<std::vector<Folder::Entry>> Folder::entries() const {
  // closedir closes the descriptor it was given, so the listing gets a duplicate and fd_ stays
  // open.
  int fd = ::dup(fd_.get());
  if (fd < 0) return std::nullopt;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  // The duplicate shares the listing position with fd_: start from the top.
  rewinddir(dir);
  std::vector<Entry> list;
  while (dirent* entry = readdir(dir)) {
    Entry e{entry->d_name, entry->d_type == DT_DIR};
    // Some file systems leave the type out of the listing, so it is asked for separately. A link
    // to a folder counts as no folder either way.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      e.is_folder =
          fstatat(fd_.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    list.push_back(std::move(e));
  }
  closedir(dir);
  return list;
}

bool Folder::remove_child(const std::string& name, bool is_folder) const {
  // The flag must match the entry: unlinkat refuses a folder without AT_REMOVEDIR and anything
  // else with it.
  return ::unlinkat(fd_.get(), name.c_str(), is_folder ? AT_REMOVEDIR : 0) == 0;
}

bool Folder::is_system_root() const {
  struct stat mine {
  }, root{};
  return fstat(fd_.get(), &mine) == 0 && stat("/", &root) == 0 && mine.st_dev == root.st_dev &&
         mine.st_ino == root.st_ino;
}

void Folder::open_up_for_owner() const {
  struct stat st {};
  // Only the owner's bits are added, so 0555 becomes 0755. Without write and search permission the
  // owner could not remove the entries inside.
  if (fstat(fd_.get(), &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
    fchmod(fd_.get(), st.st_mode | S_IRWXU);
}

}  // namespace vondrel::platform
