// SPDX-License-Identifier: MIT
#include "platform/positioned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_errors.h"
#include "platform/posix/io.h"
#include "platform/posix/target.h"

namespace vondrel::platform {

namespace {

// Opens a regular file for reading into `fd`; 0 or the errno of the failure.
int open_regular(std::string_view path, Descriptor& fd) {
  // Non-blocking, so that opening a pipe does not wait for its other end; refused right after.
  Descriptor opened;
  if (int error = posix::open_walked(path, true, O_RDONLY | O_NONBLOCK | O_NOCTTY, opened))
    return error;
  struct stat st {};
  if (fstat(opened.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  fcntl(opened.get(), F_SETFL, fcntl(opened.get(), F_GETFL) & ~O_NONBLOCK);
  fd = std::move(opened);
  return 0;
}

}  // namespace

int PositionedFile::open_for_reading(std::string_view path, PositionedFile& file) {
  file = PositionedFile();
  return open_regular(path, file.fd_);
}

int PositionedFile::open_for_update(std::string_view path, PositionedFile& file) {
  file = PositionedFile();
  int error = posix::open_regular_for_writing(path, O_RDWR, file.fd_);
  // Callers know one refusal for kinds of entry that are not files.
  return error == kNotRegularFile ? EINVAL : error;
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
    if (want > posix::kMaxTransfer) count = 1;  // one large piece at a time; the kernel cuts it
    ssize_t put = ::pwritev(fd_.get(), rest.data() + first, count, static_cast<off_t>(offset));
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

int PositionedFile::truncate(uint64_t size) {
  while (::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

int PositionedFile::sync() {
  // EINVAL: a file system that keeps nothing to flush.
  return ::fdatasync(fd_.get()) == 0 || errno == EINVAL ? 0 : errno;
}

bool PositionedFile::is_at(std::string_view path) const {
  struct stat open_file {
  }, named{};
  Descriptor entry;
  return fstat(fd_.get(), &open_file) == 0 && posix::open_walked(path, true, O_PATH, entry) == 0 &&
         fstat(entry.get(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

int PositionedFile::status(uint64_t& size, int64_t& modified, uint32_t& mode) const {
  struct stat st {};
  if (fstat(fd_.get(), &st) != 0) return errno;
  size = static_cast<uint64_t>(st.st_size);
  modified = static_cast<int64_t>(st.st_mtime);
  mode = static_cast<uint32_t>(st.st_mode & 07777);
  return 0;
}

}  // namespace vondrel::platform
