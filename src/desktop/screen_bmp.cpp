// SPDX-License-Identifier: MIT
#include "desktop/screen_bmp.h"

#include "platform/replacing_file.h"

namespace vondrel::desktop {

namespace {

// Builds a whole BMP file in memory and saves it. The constructor sizes one buffer for headers and
// rows, file_bytes() stores the header fields low byte first whatever the host's byte order, and
// write_bmp() hands the finished bytes to a ReplacingFile.
void put16(unsigned char* at, uint32_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* at, uint32_t v) {
  put16(at, v);
  put16(at + 2, v >> 16);
}

}  // namespace

// The vector starts zeroed, which makes the image black and the row padding zero. A 5 by 2 image
// has a stride of 16 and a file of 54 + 32 = 86 bytes.
CaptureImage::CaptureImage(int32_t width, int32_t height)
    : width_(width),
      height_(height),
      stride_(bmp_row_stride(width)),
      file_(kBmpHeadersSize + stride_ * static_cast<std::size_t>(height)) {}

// The returned view points into file_, so it must not outlive the image.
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

int write_bmp(std::string_view path, CaptureImage& image) {
  platform::ReplacingFile file(path);
  file.write(image.file_bytes());
  file.commit();
  return file.error();
}

}  // namespace vondrel::desktop
