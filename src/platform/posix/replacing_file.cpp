#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix/io.h"

namespace vondrel::platform {

namespace {

// The system wants NUL-terminated names.
std::string c_path(std::string_view path) { return std::string(path); }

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
  if (!posix::write_all(fd_, bytes.data(), bytes.size())) fail(errno);
  return ok();
}

bool ReplacingFile::copy_from(const File& source) {
  if (!ok()) return false;
  if (!posix::copy_contents(source.descriptor(), fd_, source.size())) fail(errno);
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

}  // namespace vondrel::platform
