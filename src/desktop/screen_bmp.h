// SPDX-License-Identifier: MIT
// The 24-bit uncompressed BMP files of the screen capture.
//
// A capture image is laid out exactly as the file's pixel rows: three bytes per pixel (blue,
// green, red), rows padded with zero bytes to a multiple of 4 and stored bottom row first. It is
// kept behind room for the file's two headers, so the whole file goes out in one write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vondrel::desktop {

inline constexpr std::size_t kBmpHeadersSize = 54;  // file header (14) and information header (40)

// Bytes per pixel row of a 24-bit image `width` pixels wide.
constexpr std::size_t bmp_row_stride(int32_t width) {
  return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

class CaptureImage {
 public:
  // A black image; width and height must be positive.
  CaptureImage(int32_t width, int32_t height);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  std::size_t stride() const { return stride_; }
  unsigned char* rows() { return file_.data() + kBmpHeadersSize; }

  // The whole file: headers filled in, then the pixel rows.
  std::string_view file_bytes();

 private:
  int32_t width_;
  int32_t height_;
  std::size_t stride_;
  std::vector<unsigned char> file_;
};

// Writes the image to `path` whole or not at all (see platform::ReplacingFile): a failed write
// leaves an existing file as it was. 0 when written, else the errno of the failure.
int write_bmp(std::string_view path, CaptureImage& image);

}  // namespace vondrel::desktop
