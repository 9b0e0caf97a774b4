// SPDX-License-Identifier: MIT
#include "platform/posix/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace vondrel::platform::posix {

namespace {

// Pieces of a copy that is watched: a few milliseconds each, so that a cancel is seen at once.
constexpr std::size_t kWatchedPiece = std::size_t{8} << 20;

// Tells the watch, if there is one; false with errno ECANCELED when it stops the copy.
bool tell(const CopyWatch& watch, int64_t copied, int64_t total, bool done) {
  if (!watch || watch(copied, total, done)) return true;
  errno = ECANCELED;
  return false;
}

bool copy_by_reading(int from, int to, int64_t copied, int64_t total, const CopyWatch& watch) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    int64_t n = read_some(from, buffer.get(), kChunk);
    if (n == 0) return tell(watch, copied, total, true);
    if (n < 0 || !write_all(to, buffer.get(), static_cast<std::size_t>(n))) return false;
    copied += n;
    if (!tell(watch, copied, total, false)) return false;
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

bool copy_contents(int from, int to, int64_t expected_size, const CopyWatch& watch) {
  if (!tell(watch, 0, expected_size, false)) return false;
  const std::size_t piece = watch ? kWatchedPiece : kMaxTransfer;
  int64_t copied = 0;
  for (;;) {
    ssize_t n = copy_file_range(from, nullptr, to, nullptr, piece, 0);
    if (n > 0) {
      copied += n;
      if (!tell(watch, copied, expected_size, false)) return false;
      continue;
    }
    if (n == 0) {
      // Files such as those of /proc report no size and give nothing to copy_file_range.
      if (copied == 0 && expected_size == 0)
        return copy_by_reading(from, to, 0, expected_size, watch);
      return tell(watch, copied, expected_size, true);
    }
    if (errno == EINTR) continue;
    if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                        errno == EINVAL || errno == EPERM || errno == ETXTBSY))
      return copy_by_reading(from, to, 0, expected_size, watch);
    return false;
  }
}

}  // namespace vondrel::platform::posix
