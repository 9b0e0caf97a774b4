// SPDX-License-Identifier: MIT
// The picture that picture_window.py shows full screen, as the tests' reference.
#pragma once

#include "desktop/bmp_file.h"

namespace vondrel::test {

// The colour of pixel (x, y) of the picture on a screen of width x height.
inline Rgb picture_pixel(int x, int y, int width, int height) {
  if (x >= 10 && x < 50 && y >= 10 && y < 40) return {0xFF, 0x00, 0xFF};
  bool right = x >= width / 2, bottom = y >= height / 2;
  if (!bottom) return right ? Rgb{0x20, 0xA0, 0x40} : Rgb{0xC0, 0x10, 0x20};
  return right ? Rgb{0xF0, 0xD0, 0x10} : Rgb{0x30, 0x50, 0xE0};
}

// How many pixels of the capture differ from the picture; all of them when the sizes differ.
inline int pixels_unlike_picture(const Bmp& bmp, int width, int height) {
  if (bmp.width != width || bmp.height != height) return width * height;
  int differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (!(bmp.at(x, y) == picture_pixel(x, y, width, height))) ++differing;
  return differing;
}

inline std::string picture_script() {
  return std::string(VONDREL_SOURCE_DIR) + "/tests/desktop/picture_window.py";
}

}  // namespace vondrel::test
