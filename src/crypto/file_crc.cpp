#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "crypto/digest.h"

namespace vondrel::crypto {

namespace {

constexpr std::size_t kBlockSize = 512 * 1024;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to n bytes, resuming after signals; fewer only at the end of the file or on an error.
std::size_t read_block(int fd, char* at, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd, at + done, n - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
}

}  // namespace

uint32_t file_crc32(std::string_view path) {
  if (path.empty()) return 0;
  const std::string name(path);
  FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return 0;
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const std::unique_ptr<char[]> block(new (std::nothrow) char[kBlockSize]);
  if (!block) return 0;
  uint32_t crc = 0;
  for (;;) {
    const std::size_t got = read_block(file.get(), block.get(), kBlockSize);
    crc = crc32_update(crc, {block.get(), got});
    if (got < kBlockSize) break;
  }
  return crc;
}

}  // namespace vondrel::crypto
