// SPDX-License-Identifier: MIT
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/io.h"
#include "platform/posix/target.h"

namespace vondrel::platform {

File File::open_regular(std::string_view path) {
  if (path.empty()) {
    errno = ENOENT;
    return File();
  }
  // Non-blocking, so that opening a pipe does not wait for a writer; it is refused right after.
  // The path is walked so that no link another user planted in a shared folder is followed.
  Descriptor opened;
  if (int error = posix::open_walked(path, true, O_RDONLY | O_NONBLOCK | O_NOCTTY, opened)) {
    errno = error;
    return File();
  }
  int fd = opened.release();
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
  // A failed fstat gives 0, the same as an empty file.
  return fstat(fd_.get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

void File::expect_sequential_reading() const {
  posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool File::private_to_caller() const {
  struct stat st {};
  // 077 covers all group and other bits: 0600 passes, while 0640 leaves 040 and fails.
  return fstat(fd_.get(), &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

int64_t File::read_some(char* to, std::size_t n) { return posix::read_some(fd_.get(), to, n); }

int64_t File::read_full(char* to, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    int64_t got = read_some(to + done, n - done);
    if (got < 0) return -1;
    // The end of the file gives a short count; an error gives -1 even after some bytes were read.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<int64_t>(done);
}

}  // namespace vondrel::platform
