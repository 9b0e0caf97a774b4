#include "platform/positioned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

namespace vondrel::platform {

namespace {

// Linux moves at most this much per call.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

int open_regular(std::string_view path, int flags, PositionedFile& file, int& fd_out) {
  if (path.empty()) return ENOENT;
  // Non-blocking, so that opening a pipe does not wait for its other end; refused right after.
  int fd = ::open(std::string(path).c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return error;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file = PositionedFile();
  fd_out = fd;
  return 0;
}

}  // namespace

PositionedFile& PositionedFile::operator=(PositionedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

PositionedFile::~PositionedFile() {
  if (fd_ >= 0) ::close(fd_);
}

int PositionedFile::open_for_reading(std::string_view path, PositionedFile& file) {
  int fd = -1;
  int error = open_regular(path, O_RDONLY, file, fd);
  if (error == 0) file.fd_ = fd;
  return error;
}

int PositionedFile::open_for_update(std::string_view path, PositionedFile& file) {
  int fd = -1;
  int error = open_regular(path, O_RDWR, file, fd);
  if (error == 0) file.fd_ = fd;
  return error;
}

int PositionedFile::create_new(std::string_view path, PositionedFile& file) {
  if (path.empty()) return ENOENT;
  int fd =
      ::open(std::string(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno;
  file = PositionedFile();
  file.fd_ = fd;
  return 0;
}

int PositionedFile::write_at(uint64_t offset, std::span<const std::string_view> pieces) {
  // Gathered into one pwritev per round, so that a new entry, the directory and the end
  // records usually reach the file in a single call.
  std::vector<iovec> rest;
  rest.reserve(pieces.size());
  for (std::string_view p : pieces)
    if (!p.empty()) rest.push_back({const_cast<char*>(p.data()), p.size()});
  std::size_t first = 0;
  while (first < rest.size()) {
    int count = static_cast<int>(std::min<std::size_t>(rest.size() - first, IOV_MAX));
    std::size_t want = 0;
    for (int i = 0; i < count; ++i) want += rest[first + i].iov_len;
    if (want > kMaxTransfer) count = 1;  // one large piece at a time; the kernel cuts it
    ssize_t put = ::pwritev(fd_, rest.data() + first, count, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) return ENOSPC;
    offset += static_cast<uint64_t>(put);
    auto left = static_cast<std::size_t>(put);
    while (first < rest.size() && left >= rest[first].iov_len) left -= rest[first++].iov_len;
    if (left > 0) {
      rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + left;
      rest[first].iov_len -= left;
    }
  }
  return 0;
}

int PositionedFile::read_at(uint64_t offset, char* to, std::size_t n, std::size_t& got) {
  got = 0;
  while (got < n) {
    ssize_t r =
        ::pread(fd_, to + got, std::min(n - got, kMaxTransfer), static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return 0;
}

int PositionedFile::truncate(uint64_t size) {
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

bool PositionedFile::is_at(std::string_view path) const {
  struct stat open_file {
  }, named{};
  return fstat(fd_, &open_file) == 0 && stat(std::string(path).c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

int PositionedFile::status(uint64_t& size, int64_t& modified, uint32_t& mode) const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return errno;
  size = static_cast<uint64_t>(st.st_size);
  modified = static_cast<int64_t>(st.st_mtime);
  mode = static_cast<uint32_t>(st.st_mode & 07777);
  return 0;
}

int PositionedFile::close() {
  if (fd_ < 0) return 0;
  int fd = fd_;
  fd_ = -1;
  // The descriptor is gone after close even when it reports an error; never retry it.
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace vondrel::platform
