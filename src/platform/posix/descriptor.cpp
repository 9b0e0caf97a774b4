// SPDX-License-Identifier: MIT
#include "platform/descriptor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/io.h"

namespace vondrel::platform {

// Manages an owned descriptor, with -1 in fd_ meaning none: a move closes the old one and empties
// the source, and read_at leaves the file position alone.
Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int Descriptor::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

int Descriptor::close() {
  if (fd_ < 0) return 0;
  // release() empties fd_ before the close, so a failed close is not repeated on a number the
  // system may have reused.
  return ::close(release()) == 0 ? 0 : errno;
}

int Descriptor::read_at(uint64_t offset, char* to, std::size_t n, std::size_t& got) const {
  got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, to + got, std::min(n - got, posix::kMaxTransfer),
                        static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // At the end of the file got stays below n and the result is still 0.
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return 0;
}

}  // namespace vondrel::platform
