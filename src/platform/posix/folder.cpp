// SPDX-License-Identifier: MIT
#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vondrel::platform {

// Opens folders as descriptors and lists, opens and removes children relative to them, so renaming
// a folder midway does not redirect the work. O_NOFOLLOW makes an open fail when the last part of
// the path is a link.
Folder Folder::open(std::string_view path) {
  if (path.empty()) return Folder();
  return Folder(::open(std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Folder Folder::open_child(const std::string& name) const {
  return Folder(::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<std::vector<Folder::Entry>> Folder::entries() const {
  // closedir also closes the descriptor given to fdopendir, so it gets a duplicate and fd_ stays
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
    // Some file systems give no type in the listing; only then is a stat needed. If it fails, the
    // entry counts as no folder.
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
  // The flag must match the child: unlinkat refuses a folder without AT_REMOVEDIR, and a file or a
  // non-empty folder with it.
  return ::unlinkat(fd_.get(), name.c_str(), is_folder ? AT_REMOVEDIR : 0) == 0;
}

void Folder::open_up_for_owner() const {
  struct stat st {};
  // Only missing owner bits are added: 0555 becomes 0755.
  if (fstat(fd_.get(), &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
    fchmod(fd_.get(), st.st_mode | S_IRWXU);
}

}  // namespace vondrel::platform
