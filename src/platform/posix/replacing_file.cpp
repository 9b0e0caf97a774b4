// SPDX-License-Identifier: MIT
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file_errors.h"
#include "platform/posix/io.h"
#include "platform/posix/target.h"

namespace vondrel::platform {

namespace {

// Clears O_NONBLOCK again once an open that must not wait has worked.
void block_again(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

// Gives `to` the extended attributes of the file `from` names (an O_PATH descriptor): its ACL,
// its security label, its user attributes, as editors that save through a new file keep them.
// Best effort: an attribute the file system or the caller's rights do not allow is left out,
// and so is a file capability, which must not pass to content it was not granted for. Without
// with_acl the ACL is left out too: the new file has permission bits of its own.
void copy_extended_attributes(const Descriptor& from, int to, bool with_acl) {
  // The attribute calls take no O_PATH descriptor; its /proc name stands for the file itself.
  const std::string path = "/proc/self/fd/" + std::to_string(from.get());
  ssize_t size = listxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = listxattr(path.c_str(), names.data(), names.size());
  if (size <= 0) return;
  names.resize(static_cast<std::size_t>(size));
  std::string value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    if (std::strcmp(name, "security.capability") == 0) continue;
    if (!with_acl && std::strcmp(name, "system.posix_acl_access") == 0) continue;
    ssize_t n = getxattr(path.c_str(), name, nullptr, 0);
    if (n < 0) continue;
    value.resize(static_cast<std::size_t>(n));
    n = getxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) continue;
    (void)fsetxattr(to, name, value.data(), static_cast<std::size_t>(n), 0);
  }
}

// Writes all n bytes at an offset.
bool write_all_at(int fd, uint64_t offset, const char* from, std::size_t n) {
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0 && posix::write_all(fd, from, n);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string_view target, Placement placement) : placement_(placement) {
  open(target);
}

ReplacingFile::~ReplacingFile() {
  if (!committed_) discard();
}

ReplacingFile::ReplacingFile(Descriptor folder, std::string name, Placement placement)
    : placement_(placement), folder_(std::move(folder)), name_(std::move(name)) {
  open_found();
}

void ReplacingFile::open(std::string_view target) {
  posix::Target found;
  const int error = posix::find_target(target, placement_ != Placement::new_name, found,
                                       placement_ == Placement::any);
  if (error == 0 && found.kernel_link) {
    folder_ = std::move(found.folder);
    name_ = std::move(found.name);
    return open_kernel_link();
  }
  if (error != 0) return fail(error);
  folder_ = std::move(found.folder);
  name_ = std::move(found.name);
  open_found();
}

void ReplacingFile::open_kernel_link() {
  // A link of /proc such as /dev/stdout's /proc/self/fd/1 stands for an open file, not for a
  // name: replacing the name its text shows would leave the process writing on into the old
  // file (and a pipe has no name at all). What it stands for is written directly, as a shell's
  // redirection writes it: a regular file from its start, cut to the new text.
  way_ = Way::direct;
  int fd = ::openat(folder_.get(), name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  fd_ = Descriptor(fd);
  block_again(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) return fail(errno);
}

void ReplacingFile::open_found() {
  if (!folder_.is_open() || name_.empty()) return fail(EBADF);
  struct stat st {};
  if (fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (placement_ == Placement::new_name) return fail(EEXIST);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (int error = posix::may_write(folder_, st)) return fail(error);
    if (!S_ISREG(st.st_mode)) {
      if (placement_ != Placement::any) return fail(kNotRegularFile);
      return open_direct();
    }
    // Nor is a file whose permission bits deny the caller writing it replaced, as a shell's
    // redirection or cp refuses it: a rename would need only the folder's permission, and would
    // pass over the bits its owner set to keep the content.
    if (faccessat(folder_.get(), name_.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
      return fail(EACCES);
    exists_ = true;
    mode_ = static_cast<int>(st.st_mode & 0777);
    mode_is_old_ = true;
    old_file_ = Descriptor(::openat(folder_.get(), name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (geteuid() == 0) {
      keep_owner_ = true;
      owner_ = st.st_uid;
      group_ = st.st_gid;
    }
  } else if (errno != ENOENT) {
    return fail(errno);
  }
  // A file the sticky bit keeps from being replaced is written in place from the start: staged
  // in a temporary file first, the new bytes would need room twice beside the old content.
  if (exists_ && placement_ == Placement::any && !posix::sticky_lets_replace(folder_, st))
    return open_in_place();
  posix::sweep_stale_temporaries(folder_);
  open_temporary();
}

void ReplacingFile::open_temporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = posix::temporary_name(name_);
    // Owner only: the bytes may be a private file's new content.
    int fd = ::openat(folder_.get(), name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      fd_ = Descriptor(fd);
      temporary_ = std::move(name);
      posix::mark_as_being_written(fd);
      return;
    }
    if (errno == EEXIST) continue;
    // A file the caller may write in a folder the caller may not write (a shared folder, a
    // sticky one) cannot be replaced; it is written in place rather than refused.
    if ((errno == EACCES || errno == EPERM) && exists_ && placement_ == Placement::any)
      return open_in_place();
    return fail(errno);
  }
  fail(EEXIST);
}

void ReplacingFile::open_in_place() {
  way_ = Way::in_place;
  // Read and write: the new bytes are read back when they are moved to the start.
  int fd = ::openat(folder_.get(), name_.c_str(),
                    O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  fd_ = Descriptor(fd);
  block_again(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(kNotRegularFile);
  old_size_ = static_cast<uint64_t>(st.st_size);
  if (lseek(fd, static_cast<off_t>(old_size_), SEEK_SET) < 0) return fail(errno);
}

void ReplacingFile::open_direct() {
  // Devices and FIFOs are written as they are. Non-blocking, so a FIFO without a reader fails
  // at once (ENXIO) instead of waiting for one.
  way_ = Way::direct;
  int fd = ::openat(folder_.get(), name_.c_str(),
                    O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  fd_ = Descriptor(fd);
  block_again(fd);
}

void ReplacingFile::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  discard();
}

void ReplacingFile::discard() {
  // In place, what was written after the old content goes again.
  if (way_ == Way::in_place && fd_.is_open())
    (void)!ftruncate(fd_.get(), static_cast<off_t>(old_size_));
  fd_.close();
  if (!temporary_.empty()) unlinkat(folder_.get(), temporary_.c_str(), 0);
  temporary_.clear();
}

bool ReplacingFile::write(std::string_view bytes) {
  if (!ok()) return false;
  if (!posix::write_all(fd_.get(), bytes.data(), bytes.size())) fail(errno);
  return ok();
}

bool ReplacingFile::copy_from(const File& source, const CopyWatch& watch) {
  if (!ok()) return false;
  if (!posix::copy_contents(source.descriptor(), fd_.get(), source.size(), watch)) fail(errno);
  return ok();
}

void ReplacingFile::keep_times_and_owner_of(const File& source) {
  struct stat st {};
  if (fstat(source.descriptor(), &st) != 0) return;
  keep_times_ = true;
  times_[0] = st.st_atim.tv_sec;
  times_[1] = st.st_atim.tv_nsec;
  times_[2] = st.st_mtim.tv_sec;
  times_[3] = st.st_mtim.tv_nsec;
  if (geteuid() == 0) {
    keep_owner_ = true;
    owner_ = st.st_uid;
    group_ = st.st_gid;
  }
}

Descriptor ReplacingFile::duplicate() {
  if (!ok() || way_ != Way::replace) return Descriptor();
  return Descriptor(fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
}

bool ReplacingFile::set_attributes() {
  int fd = fd_.get();
  // The owner first: a change of owner clears the set-id bits a mode may hold.
  if (keep_owner_ && fchown(fd, owner_, group_) != 0) return fail(errno), false;
  auto mode =
      static_cast<mode_t>(mode_ >= 0 ? static_cast<unsigned>(mode_) : posix::new_file_mode());
  if (fchmod(fd, mode) != 0) return fail(errno), false;
  // After the mode: an ACL holds the group bits of its own.
  if (old_file_.is_open()) copy_extended_attributes(old_file_, fd, mode_is_old_);
  if (keep_times_) {
    timespec times[2] = {{static_cast<time_t>(times_[0]), static_cast<long>(times_[1])},
                         {static_cast<time_t>(times_[2]), static_cast<long>(times_[3])}};
    if (futimens(fd, times) != 0) return fail(errno), false;
  }
  return true;
}

bool ReplacingFile::commit() {
  if (!ok() || committed_) return ok() && committed_;
  // A replacement may turn into a write in place (see replace_target), which it finishes then.
  if (way_ == Way::replace) {
    if (!replace_target()) return false;
  } else if (way_ == Way::in_place) {
    if (!finish_in_place() || !sync_data()) return false;
  }
  // A full disk or a quota can show only at the close (NFS, for one).
  if (int error = fd_.close()) return fail(error), false;
  committed_ = true;
  return true;
}

bool ReplacingFile::sync_data() {
  // EINVAL: a file system that keeps nothing to flush.
  if (fdatasync(fd_.get()) != 0 && errno != EINVAL) return fail(errno), false;
  return true;
}

bool ReplacingFile::sync_folder() {
  // The folder was opened for *at calls only, which cannot be flushed. A folder the caller may
  // write but not read cannot be opened to flush it: the rename is then as durable as the
  // file system makes it by itself.
  Descriptor folder(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.is_open()) return true;
  if (fsync(folder.get()) != 0 && errno != EINVAL) return fail(errno), false;
  return true;
}

bool ReplacingFile::replace_target() {
  if (!set_attributes()) return false;
  // The bytes reach the disk before the name points at them: otherwise a power cut soon after
  // the rename can leave the name on an empty or partly written file on file systems that
  // write the rename first (ext4 without auto_da_alloc, XFS, btrfs).
  if (!sync_data()) return false;
  // Kept for writing in place should the rename be refused.
  Descriptor kept;
  if (placement_ == Placement::any && exists_)
    kept = Descriptor(fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (int error = fd_.close()) return fail(error), false;
  int error = put_in_place();
  if (error == 0) {
    temporary_.clear();
    // And the rename itself reaches the disk before the write is reported done. The target is
    // already the new file: a failure here says only that a power cut could still undo it.
    return sync_folder();
  }
  if (!kept.is_open() || (error != EPERM && error != EACCES)) return fail(error), false;
  return write_in_place_from(kept);
}

int ReplacingFile::put_in_place() {
  int folder = folder_.get();
  const char* from = temporary_.c_str();
  const char* to = name_.c_str();
  if (placement_ != Placement::new_name) return renameat(folder, from, folder, to) == 0 ? 0 : errno;
  if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename without replacing: a hard link refuses a name taken too.
  if (linkat(folder, from, folder, to, 0) != 0) return errno;
  unlinkat(folder, from, 0);
  return 0;
}

bool ReplacingFile::write_in_place_from(const Descriptor& staged) {
  // The folder let us make a file but not replace this one: another user's file in a sticky
  // folder. It is written in place, as a shell's redirection would write it.
  unlinkat(folder_.get(), temporary_.c_str(), 0);
  temporary_.clear();
  struct stat st {};
  if (fstat(staged.get(), &st) != 0) return fail(errno), false;
  open_in_place();
  if (!ok()) return false;
  // The staged bytes are appended piece by piece, and each piece's room in the staged file is
  // given back once it is copied, so that a write that fits beside the old content fits even
  // on a disk too full to hold the staged copy as well. Where holes cannot be punched the
  // staged copy stays allocated until the end.
  constexpr std::size_t kPiece = 64 * 1024;
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  const auto size = static_cast<uint64_t>(st.st_size);
  for (uint64_t done = 0; done < size;) {
    std::size_t want = size - done < kPiece ? static_cast<std::size_t>(size - done) : kPiece;
    std::size_t got = 0;
    if (int error = staged.read_at(done, buffer.get(), want, got)) return fail(error), false;
    if (got != want) return fail(EIO), false;
    if (!posix::write_all(fd_.get(), buffer.get(), got)) return fail(errno), false;
    (void)fallocate(staged.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                    static_cast<off_t>(done), static_cast<off_t>(got));
    done += got;
  }
  return finish_in_place() && sync_data();
}

bool ReplacingFile::finish_in_place() {
  off_t end = lseek(fd_.get(), 0, SEEK_CUR);
  if (end < 0) return fail(errno), false;
  const uint64_t from = old_size_;
  const uint64_t size = static_cast<uint64_t>(end) - from;
  // Holes in the old content would need space when written; take it now, while the old content
  // is still whole. File systems without fallocate are written as they are.
  if (size > 0 && fallocate(fd_.get(), 0, 0, static_cast<off_t>(size)) != 0 &&
      (errno == ENOSPC || errno == EDQUOT))
    return fail(errno), false;
  if (from > 0 && size > 0) {
    // From here on the old content is overwritten: a failure cannot give it back, so the new
    // bytes after it stay too.
    old_size_ = from + size;
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (uint64_t done = 0; done < size;) {
      std::size_t want = size - done < kChunk ? static_cast<std::size_t>(size - done) : kChunk;
      std::size_t got = 0;
      if (int error = fd_.read_at(from + done, buffer.get(), want, got)) return fail(error), false;
      if (got != want) return fail(EIO), false;
      if (!write_all_at(fd_.get(), done, buffer.get(), got)) return fail(errno), false;
      done += got;
    }
  }
  if (ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) return fail(errno), false;
  return true;
}

}  // namespace vondrel::platform
