// SPDX-License-Identifier: MIT
#include "platform/posix/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace vondrel::platform::posix {

namespace {

// Moves bytes between plain descriptors. copy_contents lets the kernel copy and turns to this loop
// over read_some and write_all when the kernel path gives nothing. Reads and writes go through the
// descriptors' current positions, so callers must place both first.
bool copy_by_reading(int from, int to) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    int64_t n = read_some(from, buffer.get(), kChunk);
    if (n == 0) return true;
    if (n < 0 || !write_all(to, buffer.get(), static_cast<std::size_t>(n))) return false;
  }
}

}  // namespace

int64_t read_some(int fd, char* to, std::size_t n) {
  for (;;) {
    // The cap may shorten a large read, so fewer than n bytes does not mean the end; only 0 does.
    ssize_t got = ::read(fd, to, n < kMaxTransfer ? n : kMaxTransfer);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

bool write_all(int fd, const char* from, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, from, n < kMaxTransfer ? n : kMaxTransfer);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After a short write, say 3 of 10 bytes, the next round starts at the fourth with 7 left.
    from += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool copy_contents(int from, int to, int64_t expected_size) {
  int64_t copied = 0;
  for (;;) {
    // Null offsets make the call use and advance both file positions, so each round continues
    // where the last one stopped.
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
    // These errors can mean that the kernel cannot copy between these two files. Once bytes have
    // moved, they count as real failures.
    if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                        errno == EINVAL || errno == EPERM || errno == ETXTBSY))
      return copy_by_reading(from, to);
    return false;
  }
}

}  // namespace vondrel::platform::posix
