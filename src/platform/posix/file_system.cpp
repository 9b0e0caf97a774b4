#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace vondrel::platform {

namespace {

// The system wants NUL-terminated names.
std::string c_path(std::string_view path) { return std::string(path); }

// Linux moves at most this much per read, write or copy call.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::folder;
  if (S_ISLNK(mode)) return FileKind::link;
  return FileKind::other;
}

bool same_file(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Reads up to n bytes, resuming after signals; 0 at the end, -1 on an error.
int64_t read_some(int fd, char* to, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, to, n < kMaxTransfer ? n : kMaxTransfer);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

// Writes all n bytes, over short writes and signals.
bool write_all(int fd, const char* from, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, from, n < kMaxTransfer ? n : kMaxTransfer);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    from += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool copy_by_reading(int from, int to) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    int64_t n = read_some(from, buffer.get(), kChunk);
    if (n == 0) return true;
    if (n < 0 || !write_all(to, buffer.get(), static_cast<std::size_t>(n))) return false;
  }
}

// Copies the rest of `from` to `to` through the kernel's copy path where the file systems allow
// it, else by reading and writing.
bool copy_contents(int from, int to, int64_t expected_size) {
  int64_t copied = 0;
  for (;;) {
    ssize_t n = copy_file_range(from, nullptr, to, nullptr, kMaxTransfer, 0);
    if (n > 0) {
      copied += n;
      continue;
    }
    if (n == 0) {
      // Files such as those of /proc report no size and give nothing to copy_file_range.
      if (copied == 0 && expected_size == 0) return copy_by_reading(from, to);
      return true;
    }
    if (errno == EINTR) continue;
    if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                        errno == EINVAL || errno == EPERM || errno == ETXTBSY))
      return copy_by_reading(from, to);
    return false;
  }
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

// The folder part of a path ("." for a bare name) and the name after the last "/".
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
std::string name_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from `path` to the entry they finally name, which may be missing (a
// link to a file not made yet). 0 or the errno that stopped it.
int resolve_links(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string link(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;
    link.resize(static_cast<std::size_t>(n));
    if (link.empty()) return ENOENT;
    path = link[0] == '/' ? link : folder_of(path) + "/" + link;
  }
  return ELOOP;
}

// A name for a temporary file beside `path`: ".<name>.<random>.tmp", the name cut so the whole
// stays within the system's limit for one name.
std::string temporary_name(const std::string& path) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char noise[10] = {};
  if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
    // Without the kernel's randomness the exclusive create still keeps names apart.
    uint64_t mix = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                   static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&path));
    for (unsigned char& b : noise) b = static_cast<unsigned char>(mix >>= 5);
  }
  std::string name = name_of(path).substr(0, 200);
  std::string tail = ".";
  for (unsigned char b : noise) tail += kDigits[b % 36];
  std::string folder = folder_of(path);
  return (folder == "/" ? "" : folder) + "/." + name + tail + ".tmp";
}

}  // namespace

std::optional<FileInfo> file_info(std::string_view path, bool follow_links) {
  if (path.empty()) return std::nullopt;
  struct statx sx {};
  std::string name = c_path(path);
  if (statx(AT_FDCWD, name.c_str(), follow_links ? 0 : AT_SYMLINK_NOFOLLOW,
            STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return std::nullopt;
  FileInfo info;
  info.kind = kind_of(sx.stx_mode);
  info.size = static_cast<int64_t>(sx.stx_size);
  info.access_time = sx.stx_atime.tv_sec;
  info.write_time = sx.stx_mtime.tv_sec;
  info.change_time = sx.stx_ctime.tv_sec;
  if (sx.stx_mask & STATX_BTIME) info.birth_time = sx.stx_btime.tv_sec;
  return info;
}

bool write_denied(std::string_view path) {
  if (faccessat(AT_FDCWD, c_path(path).c_str(), W_OK, AT_EACCESS) == 0) return false;
  return errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY;
}

bool list_folder(std::string_view folder, const std::function<bool(std::string_view)>& visit) {
  DIR* dir = opendir(c_path(folder).c_str());
  if (!dir) return false;
  while (dirent* entry = readdir(dir))
    if (!visit(entry->d_name)) break;
  closedir(dir);
  return true;
}

std::optional<std::string> current_folder() {
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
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
    if (err == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (err != 0 || !found || !found->pw_dir || found->pw_dir[0] == '\0') return std::nullopt;
    return std::string(found->pw_dir);
  }
}

std::optional<uint64_t> free_bytes(std::string_view path) {
  struct statvfs vfs {};
  if (statvfs(c_path(path).c_str(), &vfs) != 0) return std::nullopt;
  return static_cast<uint64_t>(vfs.f_bfree) * static_cast<uint64_t>(vfs.f_frsize);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

int File::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

File File::open_regular(std::string_view path) {
  if (path.empty()) {
    errno = ENOENT;
    return File();
  }
  // Non-blocking, so that opening a pipe does not wait for a writer; it is refused right after.
  int fd = ::open(c_path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return File();
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    ::close(fd);
    errno = error;
    return File();
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return File(fd);
}

int64_t File::size() const {
  struct stat st {};
  return fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

int64_t File::read_some(char* to, std::size_t n) { return platform::read_some(fd_, to, n); }

int64_t File::read_full(char* to, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    int64_t got = read_some(to + done, n - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t File::read_at(int64_t offset, char* to, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    std::size_t want = n - done < kMaxTransfer ? n - done : kMaxTransfer;
    ssize_t got =
        ::pread(fd_, to + done, want, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool File::write_all(const char* from, std::size_t n) { return platform::write_all(fd_, from, n); }

ReplacingFile::ReplacingFile(std::string_view target) : target_(c_path(target)) { open(); }

void ReplacingFile::open() {
  if (target_.empty()) return fail(ENOENT);
  if (int error = resolve_links(target_)) return fail(error);
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (!S_ISREG(st.st_mode)) {
      // Devices and FIFOs are written in place. Non-blocking, so a FIFO without a reader fails
      // at once (ENXIO) instead of waiting for one.
      direct_ = true;
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd_ < 0) return fail(errno);
      fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      return;
    }
    mode_ = static_cast<int>(st.st_mode & 0777);
    if (geteuid() == 0) {
      keep_owner_ = true;
      owner_ = st.st_uid;
      group_ = st.st_gid;
    }
  } else if (errno != ENOENT) {
    return fail(errno);
  }
  const bool exists = mode_ >= 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_name(target_);
    // 0666 and the umask give a new target the mode any new file gets.
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ >= 0) {
      temporary_ = std::move(name);
      return;
    }
    if (errno != EEXIST) {
      // A file the caller may write in a folder the caller may not write (a shared folder, a
      // sticky one) cannot be replaced; it is written in place, as it was before writes became
      // whole or nothing, rather than refused.
      if ((errno == EACCES || errno == EPERM) && exists) return open_in_place();
      return fail(errno);
    }
  }
  fail(EEXIST);
}

void ReplacingFile::open_in_place() {
  direct_ = true;
  fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) return fail(errno);
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

ReplacingFile::~ReplacingFile() {
  if (!committed_) discard();
}

void ReplacingFile::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  discard();
}

void ReplacingFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool ReplacingFile::write(std::string_view bytes) {
  if (!ok()) return false;
  if (!platform::write_all(fd_, bytes.data(), bytes.size())) fail(errno);
  return ok();
}

bool ReplacingFile::copy_from(const File& source) {
  if (!ok()) return false;
  if (!copy_contents(source.descriptor(), fd_, source.size())) fail(errno);
  return ok();
}

bool ReplacingFile::commit() {
  if (!ok() || committed_) return ok() && committed_;
  if (!direct_) {
    // The owner first: a change of owner clears the set-id bits a mode may hold.
    if (keep_owner_ && fchown(fd_, owner_, group_) != 0) return fail(errno), false;
    if (mode_ >= 0 && fchmod(fd_, static_cast<mode_t>(mode_)) != 0) return fail(errno), false;
  }
  int fd = fd_;
  fd_ = -1;
  // A full disk or a quota can show only at the close (NFS, for one).
  if (::close(fd) != 0) return fail(errno), false;
  if (!direct_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno), false;
  temporary_.clear();
  committed_ = true;
  return true;
}

std::FILE* open_regular_stream(std::string_view path) {
  File file = File::open_regular(path);
  if (!file.is_open()) return nullptr;
  std::FILE* stream = fdopen(file.descriptor(), "rb");
  if (stream) (void)file.release();
  return stream;
}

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
  bool ok = copy_contents(from.descriptor(), to, static_cast<int64_t>(st.st_size)) &&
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

bool make_folder(std::string_view path) {
  return !path.empty() && ::mkdir(c_path(path).c_str(), 0777) == 0;
}

bool remove_file(std::string_view path) {
  return !path.empty() && ::unlink(c_path(path).c_str()) == 0;
}

bool remove_empty_folder(std::string_view path) {
  return !path.empty() && ::rmdir(c_path(path).c_str()) == 0;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

Folder Folder::open(std::string_view path) {
  if (path.empty()) return Folder();
  return Folder(::open(c_path(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Folder Folder::open_child(const std::string& name) const {
  return Folder(::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<std::vector<Folder::Entry>> Folder::entries() const {
  int fd = ::dup(fd_);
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
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      e.is_folder =
          fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    list.push_back(std::move(e));
  }
  closedir(dir);
  return list;
}

bool Folder::remove_child(const std::string& name, bool is_folder) const {
  return ::unlinkat(fd_, name.c_str(), is_folder ? AT_REMOVEDIR : 0) == 0;
}

void Folder::open_up_for_owner() const {
  struct stat st {};
  if (fstat(fd_, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) fchmod(fd_, st.st_mode | S_IRWXU);
}

}  // namespace vondrel::platform
