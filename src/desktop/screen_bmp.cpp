#include "desktop/screen_bmp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vondrel::desktop {

namespace {

void put16(unsigned char* at, uint32_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* at, uint32_t v) {
  put16(at, v);
  put16(at + 2, v >> 16);
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

CaptureImage::CaptureImage(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      stride_(bmp_row_stride(width)),
      file_(kBmpHeadersSize + stride_ * static_cast<std::size_t>(height)) {}

std::string_view CaptureImage::file_bytes() {
  unsigned char* h = file_.data();
  auto image_size = static_cast<uint32_t>(stride_ * static_cast<std::size_t>(height_));
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, static_cast<uint32_t>(kBmpHeadersSize) + image_size);
  put32(h + 6, 0);  // two reserved 16-bit fields
  put32(h + 10, static_cast<uint32_t>(kBmpHeadersSize));
  put32(h + 14, 40);
  put32(h + 18, static_cast<uint32_t>(width_));
  put32(h + 22, static_cast<uint32_t>(height_));  // positive: bottom row first
  put16(h + 26, 1);
  put16(h + 28, 24);
  put32(h + 30, 0);
  put32(h + 34, image_size);
  for (std::size_t at = 38; at < kBmpHeadersSize; at += 4) put32(h + at, 0);
  return {reinterpret_cast<const char*>(h), file_.size()};
}

bool write_bmp(std::string_view path, CaptureImage& image) {
  if (path.empty()) return false;
  std::string name(path);
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::string_view bytes = image.file_bytes();
  bool written = write_all(fd, bytes.data(), bytes.size());
  // Only a regular file is removed after a failed write: the name may as well be a device or
  // a pipe, which must stay.
  struct stat info {};
  bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (::close(fd) != 0) written = false;
  if (!written && regular) ::unlink(name.c_str());
  return written;
}

}  // namespace vondrel::desktop
