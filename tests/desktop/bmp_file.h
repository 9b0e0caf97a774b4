// SPDX-License-Identifier: MIT
// Reading back the BMP files that ScreenShot writes, their headers checked on reading.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop/clipboard_screen_support.h"

namespace vondrel::test {

inline uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                               static_cast<uint8_t>(b[at + 2]) << 16 |
                               static_cast<uint8_t>(b[at + 3]) << 24);
}
inline uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// An image of 8-bit RGB pixels, top row first, as grim and ImageMagick write them.
struct RgbImage {
  int width = 0, height = 0;
  std::string rgb;

  Rgb at(int x, int y) const {
    std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                    3;
    return {static_cast<uint8_t>(rgb[o]), static_cast<uint8_t>(rgb[o + 1]),
            static_cast<uint8_t>(rgb[o + 2])};
  }

  // A binary PPM ("P6", maximum 255); an empty image when `bytes` is not one.
  static RgbImage from_ppm(const std::string& bytes) {
    RgbImage image;
    std::size_t at = 0;
    auto field = [&]() -> std::string {
      while (at < bytes.size() &&
             (isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
        if (bytes[at] == '#')
          while (at < bytes.size() && bytes[at] != '\n') ++at;
        else
          ++at;
      }
      std::size_t start = at;
      while (at < bytes.size() && !isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      return bytes.substr(start, at - start);
    };
    if (field() != "P6") return {};
    int width = std::atoi(field().c_str()), height = std::atoi(field().c_str());
    if (field() != "255" || width <= 0 || height <= 0) return {};
    ++at;  // the one white-space byte before the pixels
    std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (bytes.size() - at != size) return {};
    image.width = width;
    image.height = height;
    image.rgb = bytes.substr(at);
    return image;
  }
};

// A BMP file as the capture writes it, its headers checked on reading.
struct Bmp {
  int width = 0, height = 0;
  std::size_t stride = 0;
  std::string bytes;

  static Bmp read(const std::filesystem::path& path) {
    Bmp bmp;
    bmp.bytes = read_file(path);
    const std::string& b = bmp.bytes;
    EXPECT_GE(b.size(), 54u);
    if (b.size() < 54) return bmp;
    bmp.width = static_cast<int>(le32(b, 18));
    bmp.height = static_cast<int>(le32(b, 22));
    bmp.stride = (static_cast<std::size_t>(bmp.width) * 3 + 3) / 4 * 4;
    std::size_t image = bmp.stride * static_cast<std::size_t>(bmp.height);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(le32(b, 2), 54 + image);
    EXPECT_EQ(le32(b, 6), 0u);
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le16(b, 26), 1);
    EXPECT_EQ(le16(b, 28), 24);
    EXPECT_EQ(le32(b, 30), 0u);
    EXPECT_EQ(le32(b, 34), image);
    for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(le32(b, at), 0u);
    EXPECT_EQ(b.size(), 54 + image);
    // Row padding is zero.
    for (int y = 0; y < bmp.height && b.size() == 54 + image; ++y)
      for (std::size_t pad = static_cast<std::size_t>(bmp.width) * 3; pad < bmp.stride; ++pad)
        EXPECT_EQ(b[54 + static_cast<std::size_t>(y) * bmp.stride + pad], 0);
    return bmp;
  }
  // The pixel at (x, y) counted from the top left of the screen.
  Rgb at(int x, int y) const {
    std::size_t o =
        54 + static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
    return {static_cast<uint8_t>(bytes[o + 2]), static_cast<uint8_t>(bytes[o + 1]),
            static_cast<uint8_t>(bytes[o])};
  }
};

}  // namespace vondrel::test
