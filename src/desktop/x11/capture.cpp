// SPDX-License-Identifier: MIT
// Copying the screen into the rows of a 24-bit bottom-up image.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "desktop/x11/x11_connection.h"
#include "desktop/x11/x11_module.h"

namespace vondrel::desktop::x11 {

namespace {

// One colour channel of a direct-colour pixel: where its bits are and how many there are.
struct Channel {
  unsigned long mask;
  int shift = 0;
  int bits = 0;

  explicit Channel(unsigned long m) : mask(m) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    while (bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
  }
  // The channel's 8-bit level as the X server defines it: the bits repeated until they fill a
  // byte, so that 0 stays 0 and the top value becomes 255.
  unsigned char level(unsigned long pixel) const {
    if (!bits) return 0;
    unsigned long v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<unsigned char>(v >> (bits - 8));
    unsigned long repeated = 0;
    int filled = 0;
    for (; filled < 8; filled += bits) repeated = repeated << bits | v;
    return static_cast<unsigned char>(repeated >> (filled - 8));
  }
};

// The common layout of 24- and 32-bit screens: blue, green, red and a spare byte, in memory order.
bool is_bgrx(const XImage& image) {
  return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
         image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

void copy_bgrx_row(const XImage& image, int y, int width, unsigned char* to) {
  const unsigned char* from = reinterpret_cast<const unsigned char*>(image.data) +
                              static_cast<std::size_t>(y) * image.bytes_per_line;
  for (int x = 0; x < width; ++x, from += 4, to += 3) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
}

// Colours of the pixel values of a colour-map visual (pseudo colour, grey scales).
std::vector<std::array<unsigned char, 3>> colour_map_table(Display* d, int screen,
                                                           const Visual* visual) {
  int entries = std::min(visual->map_entries, 1 << 16);
  std::vector<XColor> colours(static_cast<std::size_t>(std::max(entries, 0)));
  for (int i = 0; i < entries; ++i)
    colours[static_cast<std::size_t>(i)].pixel = static_cast<unsigned long>(i);
  if (entries > 0) XQueryColors(d, DefaultColormap(d, screen), colours.data(), entries);
  std::vector<std::array<unsigned char, 3>> table(colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i)
    table[i] = {static_cast<unsigned char>(colours[i].blue >> 8),
                static_cast<unsigned char>(colours[i].green >> 8),
                static_cast<unsigned char>(colours[i].red >> 8)};
  return table;
}

}  // namespace

bool capture_screen(int32_t width, int32_t height, unsigned char* rows, std::size_t stride) {
  Connection x;
  if (!x.ok() || width <= 0 || height <= 0) return false;
  Display* d = x.display();
  int screen = DefaultScreen(d);
  // Only the part of the rectangle on the screen can be read; the rest stays black.
  int copy_width = std::min<int>(width, DisplayWidth(d, screen));
  int copy_height = std::min<int>(height, DisplayHeight(d, screen));
  if (copy_width <= 0 || copy_height <= 0) return false;
  XImage* image = XGetImage(d, x.root(), 0, 0, static_cast<unsigned>(copy_width),
                            static_cast<unsigned>(copy_height), AllPlanes, ZPixmap);
  if (!image) return false;
  auto row_of = [&](int y) { return rows + static_cast<std::size_t>(height - 1 - y) * stride; };
  const Visual* visual = DefaultVisual(d, screen);
  if (is_bgrx(*image)) {
    for (int y = 0; y < copy_height; ++y) copy_bgrx_row(*image, y, copy_width, row_of(y));
  } else if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
    Channel red(image->red_mask ? image->red_mask : visual->red_mask);
    Channel green(image->green_mask ? image->green_mask : visual->green_mask);
    Channel blue(image->blue_mask ? image->blue_mask : visual->blue_mask);
    for (int y = 0; y < copy_height; ++y) {
      unsigned char* to = row_of(y);
      for (int px = 0; px < copy_width; ++px, to += 3) {
        unsigned long pixel = XGetPixel(image, px, y);
        to[0] = blue.level(pixel);
        to[1] = green.level(pixel);
        to[2] = red.level(pixel);
      }
    }
  } else {
    auto table = colour_map_table(d, screen, visual);
    for (int y = 0; y < copy_height; ++y) {
      unsigned char* to = row_of(y);
      for (int px = 0; px < copy_width; ++px, to += 3) {
        unsigned long pixel = XGetPixel(image, px, y);
        if (pixel < table.size()) std::memcpy(to, table[pixel].data(), 3);
      }
    }
  }
  XDestroyImage(image);
  return !x.broken();
}

}  // namespace vondrel::desktop::x11
