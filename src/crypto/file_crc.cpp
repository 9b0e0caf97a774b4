#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "crypto/digest.h"

namespace vondrel::crypto {

namespace {

constexpr std::size_t kBlockSize = 512 * 1024;
// Files from this size on are checksummed as two halves on two threads.
constexpr off_t kSplitSize = 32 << 20;
constexpr off_t kToTheEnd = static_cast<off_t>(~uint64_t{0} >> 1);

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

// Offset of a read from the file's current position: pipes and devices have no other.
constexpr off_t kCurrentPosition = -1;

// Reads up to n bytes at an offset, resuming after signals; fewer only at the end of the file
// or on an error.
std::size_t read_block(int fd, off_t offset, char* at, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = offset == kCurrentPosition
                            ? ::read(fd, at + done, n - done)
                            : ::pread(fd, at + done, n - done, offset + static_cast<off_t>(done));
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

struct Span {
  uint32_t crc = 0;
  off_t length = 0;  // bytes read
};

// Checksums the file in whole blocks from `offset` until `end` or a short read.
Span checksum_span(int fd, off_t offset, off_t end, char* block) {
  Span span;
  for (;;) {
    const off_t at = offset == kCurrentPosition ? kCurrentPosition : offset + span.length;
    const std::size_t got = read_block(fd, at, block, kBlockSize);
    span.crc = crc32_update(span.crc, {block, got});
    span.length += static_cast<off_t>(got);
    if (got < kBlockSize || (end != kToTheEnd && offset + span.length >= end)) return span;
  }
}

}  // namespace

uint32_t file_crc32(std::string_view path) {
  if (path.empty()) return 0;
  const std::string name(path);
  FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return 0;
  struct stat info {};
  const bool split =
      ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= kSplitSize;
  const std::unique_ptr<char[]> memory(new (std::nothrow) char[(split ? 2 : 1) * kBlockSize]);
  if (!memory) return 0;
  if (!split) return checksum_span(file.get(), kCurrentPosition, kToTheEnd, memory.get()).crc;

  // The first half (whole blocks) here, the rest on a helper thread, joined with zlib's
  // combination of two checksums. A read that stops short in the first half ends the checksum
  // there, as reading in one pass would.
  const off_t middle = info.st_size / 2 / kBlockSize * kBlockSize;
  Span second;
  std::thread helper;
  try {
    helper = std::thread(
        [&] { second = checksum_span(file.get(), middle, kToTheEnd, memory.get() + kBlockSize); });
  } catch (const std::system_error&) {
    return checksum_span(file.get(), kCurrentPosition, kToTheEnd, memory.get()).crc;
  }
  const Span first = checksum_span(file.get(), 0, middle, memory.get());
  helper.join();
  if (first.length < middle) return first.crc;
  return static_cast<uint32_t>(crc32_combine64(first.crc, second.crc, second.length));
}

}  // namespace vondrel::crypto
