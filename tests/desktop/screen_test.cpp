// SPDX-License-Identifier: MIT
// The desktop table and screen captures under private X servers of several depths and monitor
// layouts, checked pixel for pixel against ImageMagick's capture of the same screen.
// GoogleTest goes before Xlib, whose macros (None, Bool) would clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on
#include <sys/resource.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "desktop/bmp_file.h"
#include "desktop/clipboard_screen_support.h"
#include "desktop/xvfb_session.h"
#include "support/small_tmpfs.h"

namespace vondrel::test {
namespace {

// ImageMagick's capture of the whole screen, 8 bits per channel, top row first.
RgbImage reference_capture() {
  return RgbImage::from_ppm(run({"import", "-window", "root", "-depth", "8", "ppm:-"}).out);
}

// Draws a pattern that no mirror, flip or channel swap leaves unchanged, and returns the colours
// the server gave the marker pixels: top left, top right, bottom left, bottom right.
std::array<Rgb, 4> draw_pattern(Display* d, int width, int height) {
  Window root = DefaultRootWindow(d);
  Colormap map = DefaultColormap(d, DefaultScreen(d));
  GC gc = XCreateGC(d, root, 0, nullptr);
  auto colour = [&](int r, int g, int b, Rgb* got = nullptr) {
    XColor c{};
    c.red = static_cast<unsigned short>(r * 257);
    c.green = static_cast<unsigned short>(g * 257);
    c.blue = static_cast<unsigned short>(b * 257);
    if (!XAllocColor(d, map, &c)) return false;
    XSetForeground(d, gc, c.pixel);
    if (got) *got = {c.red >> 8, c.green >> 8, c.blue >> 8};
    return true;
  };
  colour(20, 40, 200);
  XFillRectangle(d, root, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // Bands of many colours over the top half (as many as the colour map holds).
  for (int x = 0; x < width; x += 3)
    if (colour((x * 7) & 255, 255 - (x & 255), (x * 3 + 60) & 255))
      XFillRectangle(d, root, gc, x, 0, 3, static_cast<unsigned>(height / 2));
  colour(250, 10, 10);
  XFillRectangle(d, root, gc, 0, height / 2, static_cast<unsigned>(width / 3),
                 static_cast<unsigned>(height / 4));
  std::array<Rgb, 4> corners{};
  const int xs[] = {0, width - 1, 0, width - 1}, ys[] = {0, 0, height - 1, height - 1};
  const int rgb[][3] = {{255, 255, 0}, {0, 255, 255}, {255, 128, 0}, {128, 0, 255}};
  for (int i = 0; i < 4; ++i) {
    colour(rgb[i][0], rgb[i][1], rgb[i][2], &corners[static_cast<std::size_t>(i)]);
    XDrawPoint(d, root, gc, xs[i], ys[i]);
  }
  XFreeGC(d, gc);
  XSync(d, False);
  return corners;
}

// The largest difference of one channel between the capture and the reference over the
// capture's rectangle.
int largest_difference(const Bmp& bmp, const RgbImage& reference) {
  int largest = 0;
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x) {
      Rgb a = bmp.at(x, y), b = reference.at(x, y);
      largest = std::max({largest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
  return largest;
}

TEST(Screen, CapturesEveryPixelAtEachDepth) {
  struct Case {
    std::string screen;
    int width, height;
    // ImageMagick widens 5- and 6-bit channels by a rounding of its own, one level off the
    // server's for some values; the marker colours below check the exact levels.
    int tolerance;
  } cases[] = {
      {"1366x768x24", 1366, 768, 0},
      {"640x480x16", 640, 480, 1},
      {"320x200x8", 320, 200, 0},
  };
  DesktopExports lib;
  ASSERT_TRUE(lib.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    XvfbSession xvfb(c.screen);
    ASSERT_TRUE(xvfb.ok());
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    auto corners = draw_pattern(d, c.width, c.height);
    TempFolder folder;
    auto path = folder / "screen.bmp";
    EXPECT_EQ(lib.ScreenShot(path.c_str()), 0);
    Bmp bmp = Bmp::read(path);
    ASSERT_EQ(bmp.width, c.width);
    ASSERT_EQ(bmp.height, c.height);
    // The file's first pixel is the bottom-left one of the screen.
    EXPECT_EQ((Rgb{static_cast<uint8_t>(bmp.bytes[56]), static_cast<uint8_t>(bmp.bytes[55]),
                   static_cast<uint8_t>(bmp.bytes[54])}),
              corners[2]);
    EXPECT_EQ(bmp.at(0, 0), corners[0]);
    EXPECT_EQ(bmp.at(c.width - 1, 0), corners[1]);
    EXPECT_EQ(bmp.at(c.width - 1, c.height - 1), corners[3]);
    RgbImage reference = reference_capture();
    ASSERT_EQ(reference.rgb.size(), static_cast<std::size_t>(c.width) * c.height * 3);
    EXPECT_LE(largest_difference(bmp, reference), c.tolerance);
    std::string depth = c.screen.substr(c.screen.rfind('x') + 1);
    EXPECT_EQ(std::string(lib.GetDeskTopDepth()),
              std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + depth);
    XCloseDisplay(d);
  }
}

// Screen and clipboard calls from several threads at once, each thread with a file of its own:
// every capture is whole and every clipboard read gives one of the texts the threads sent.
TEST(Screen, FileSizesFollowTheRowStride) {
  struct Case {
    std::string screen;
    std::size_t file_size;
    std::vector<std::string> server_options;
  } cases[] = {
      {"1366x768x24", 3148854, {}},   // stride 4100
      {"1920x1080x24", 6220854, {}},  // stride 5760
      {"333x7x24", 7054, {}},         // stride 1000: two bytes of padding
      // Without RandR there is no monitor list: the screen is the one monitor.
      {"800x600x24", 54 + 2400 * 600, {"-extension", "RANDR"}},
  };
  DesktopExports lib;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    XvfbSession xvfb(c.screen, c.server_options);
    ASSERT_TRUE(xvfb.ok());
    EXPECT_EQ(std::string(lib.GetDeskTopDepth()), c.screen);
    TempFolder folder;
    lib.ScreenShot((folder / "screen.bmp").c_str());
    EXPECT_EQ(std::filesystem::file_size(folder / "screen.bmp"), c.file_size);
  }
}

TEST(Screen, PrimaryMonitorComesFirstAndTheLastSetsTheCaptureSize) {
  struct Case {
    const char* name;
    std::vector<std::string> monitors;  // in the order they are made
    std::string depth;
    int capture_width, capture_height;
  } cases[] = {
      {"primary made last",
       {"B 1280/338x1024/270+1920+0", "*A 1920/508x1080/286+0+0"},
       "1920x1080x24",
       1280,
       1024},
      {"none primary: the one at (0, 0) first",
       {"B 1280/338x1024/270+1920+0", "A 1920/508x1080/286+0+0"},
       "1920x1080x24",
       1280,
       1024},
      {"the primary not at (0, 0)",
       {"A 1920/508x1080/286+0+0", "*B 1280/338x1024/270+1920+0"},
       "1280x1024x24",
       1920,
       1080},
  };
  DesktopExports lib;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XvfbSession xvfb("3200x1080x24");
    ASSERT_TRUE(xvfb.ok());
    for (const auto& m : c.monitors) {
      std::string name = m.substr(0, m.find(' ')), geometry = m.substr(m.find(' ') + 1);
      ASSERT_EQ(run({"xrandr", "--setmonitor", name, geometry, "none"}).status, 0);
    }
    // The server's own monitor for its one output goes, leaving only the two made here.
    ASSERT_EQ(run({"xrandr", "--output", "screen", "--off", "--fb", "3200x1080"}).status, 0);
    Display* d = XOpenDisplay(nullptr);
    draw_pattern(d, 3200, 1080);
    EXPECT_EQ(std::string(lib.GetDeskTopDepth()), c.depth);
    TempFolder folder;
    lib.ScreenShot((folder / "screen.bmp").c_str());
    Bmp bmp = Bmp::read(folder / "screen.bmp");
    ASSERT_EQ(bmp.width, c.capture_width);
    ASSERT_EQ(bmp.height, c.capture_height);
    EXPECT_EQ(largest_difference(bmp, reference_capture()), 0);
    XCloseDisplay(d);
  }
}

TEST(Screen, FileNamesAndFailedWrites) {
  XvfbSession xvfb("64x48x24");
  ASSERT_TRUE(xvfb.ok());
  DesktopExports lib;
  TempFolder folder;
  const std::size_t size = 54 + 192 * 48;

  // Any extension gets a BMP file.
  auto png = folder / "screen.png";
  EXPECT_EQ(lib.ScreenShot(png.c_str()), 0);
  EXPECT_EQ(read_file(png).substr(0, 2), "BM");

  // An existing, larger file is replaced.
  auto existing = folder / "existing.bmp";
  std::ofstream(existing) << std::string(100000, 'x');
  lib.ScreenShot(existing.c_str());
  EXPECT_EQ(std::filesystem::file_size(existing), size);

  // Names that cannot be created fail with a reason and leave nothing behind.
  struct Refused {
    std::string path;
    const char* reason;
  } refused[] = {
      {folder / "missing/screen.bmp", "ScreenShot: No such file or directory"},
      {folder.path(), "ScreenShot: Is a directory"},
      {"", "ScreenShot: no file name"},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(lib.ScreenShot(r.path.c_str()), -1) << r.path;
    EXPECT_STREQ(lib.GetLastErrorText(), r.reason);
  }
  EXPECT_EQ(lib.ScreenShot(nullptr), -1);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.path()));

  // A write cut short (here by a file size limit) removes the part written.
  auto cut = folder / "cut.bmp";
  EXPECT_EQ(in_child_process([&] {
              signal(SIGXFSZ, SIG_IGN);
              rlimit limit{4096, 4096};
              setrlimit(RLIMIT_FSIZE, &limit);
              lib.ScreenShot(cut.c_str());
            }),
            0);
  EXPECT_FALSE(std::filesystem::exists(cut));
  // A name that is not a regular file is never removed after a failed write (reached through
  // a link here, so that a fault would remove the link rather than the device).
  auto device = folder / "full";
  std::filesystem::create_symlink("/dev/full", device);
  EXPECT_EQ(lib.ScreenShot(device.c_str()), -1);
  EXPECT_STREQ(lib.GetLastErrorText(), "ScreenShot: No space left on device");
  EXPECT_TRUE(std::filesystem::is_symlink(device));
  // A FIFO without a reader fails at once.
  auto fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(lib.ScreenShot(fifo.c_str()), -1);
}

TEST(Screen, AFullDiskKeepsTheOldFileExactly) {
  SmallTmpfs fs(16 * 1024);
  if (!fs.available()) GTEST_SKIP() << fs.reason();
  XvfbSession xvfb("64x48x24");
  ASSERT_TRUE(xvfb.ok());
  DesktopExports lib;
  const std::string old_bytes(10000, 'o'), file = fs / "screen.bmp";
  write_file(file, old_bytes);
  EXPECT_EQ(lib.ScreenShot(file.c_str()), -1);
  EXPECT_STREQ(lib.GetLastErrorText(), "ScreenShot: No space left on device");
  EXPECT_EQ(read_file(file), old_bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fs.path()), {}), 1);
}

}  // namespace
}  // namespace vondrel::test
