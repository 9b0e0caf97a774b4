// SPDX-License-Identifier: MIT
// The desktop table and screen captures on a Wayland compositor with no X server (headless sway),
// checked pixel for pixel against grim's capture of the same outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "desktop/bmp_file.h"
#include "desktop/clipboard_screen_support.h"
#include "desktop/sway_session.h"
#include "desktop/xvfb_session.h"

namespace vondrel::test {
namespace {

// A picture that no mirror, turn or channel swap leaves unchanged: a background with blocks of
// other colours in three corners and a band two thirds down, drawn by ImageMagick into a PNG for
// swaybg. The centre shows the background.
std::string make_pattern(const TempFolder& folder, const std::string& name, int width, int height,
                         const std::string& background) {
  std::string path = folder / name;
  auto block = [](int x0, int y0, int x1, int y1) {
    return "rectangle " + std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1) +
           "," + std::to_string(y1);
  };
  int bw = width / 8, bh = height / 6;
  RunResult made = run({"convert",
                        "-size",
                        std::to_string(width) + "x" + std::to_string(height),
                        "xc:#" + background,
                        "-fill",
                        "#ff0000",
                        "-draw",
                        block(0, 0, bw, bh),
                        "-fill",
                        "#00ff40",
                        "-draw",
                        block(width - bw, 0, width - 1, bh / 2),
                        "-fill",
                        "#ffff00",
                        "-draw",
                        block(0, height - bh, bw / 2, height - 1),
                        "-fill",
                        "#8000ff",
                        "-draw",
                        block(0, height * 2 / 3, width - 1, height * 2 / 3 + height / 20),
                        "PNG24:" + path});
  EXPECT_EQ(made.status, 0);
  chmod(path.c_str(), 0644);
  return path;
}

// Counts the pixels of the capture's rectangle (x0, y0)-(x0 + w, y0 + h) that differ from grim's
// capture at the same place.
int differing_pixels(const Bmp& bmp, const RgbImage& grim, int x0, int y0, int w, int h) {
  int differing = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (!(bmp.at(x, y) == grim.at(x, y))) ++differing;
  return differing;
}

TEST(WaylandScreen, OneOutputPixelForPixelAsGrimSeesIt) {
  TempFolder pictures;
  chmod(pictures.path().c_str(), 0755);
  std::string pattern = make_pattern(pictures, "pattern.png", 1920, 1080, "336699");
  SwaySession sway("output HEADLESS-1 mode 1920x1080 position 0 0 bg " + pattern + " center\n", 1,
                   "336699");
  ASSERT_TRUE(sway.ok()) << sway.log();
  DesktopExports lib;
  ASSERT_TRUE(lib.ok());
  EXPECT_EQ(std::string(lib.GetDeskTopDepth()), "1920x1080x24");
  TempFolder folder;
  // The file is a BMP whatever its name says.
  std::string path = folder / "screen.png";
  ASSERT_EQ(lib.ScreenShot(path.c_str()), 0) << lib.GetLastErrorText();
  Bmp bmp = Bmp::read(path);
  ASSERT_EQ(bmp.width, 1920);
  ASSERT_EQ(bmp.height, 1080);
  EXPECT_EQ(bmp.bytes.size(), 6220854u);
  EXPECT_EQ(bmp.at(960, 300), (Rgb{0x33, 0x66, 0x99}));
  EXPECT_EQ(bmp.at(0, 0), (Rgb{0xff, 0, 0}));
  EXPECT_EQ(bmp.at(1919, 0), (Rgb{0, 0xff, 0x40}));
  // The file's first pixel is the bottom-left one of the screen.
  EXPECT_EQ((Rgb{static_cast<uint8_t>(bmp.bytes[56]), static_cast<uint8_t>(bmp.bytes[55]),
                 static_cast<uint8_t>(bmp.bytes[54])}),
            (Rgb{0xff, 0xff, 0}));
  RgbImage grim = grim_capture();
  ASSERT_EQ(grim.width, 1920);
  ASSERT_EQ(grim.height, 1080);
  EXPECT_EQ(differing_pixels(bmp, grim, 0, 0, 1920, 1080), 0);
}

// Two outputs of different sizes, the second at scale 2 and turned by 90 degrees, its top edge
// lower than the first's: the capture is the bounding box of their logical rectangles, each
// output at its place, black where no output is.
TEST(WaylandScreen, ComposesOutputsAtTheirLogicalPlaces) {
  TempFolder pictures;
  chmod(pictures.path().c_str(), 0755);
  std::string first = make_pattern(pictures, "first.png", 1280, 720, "336699");
  // The second output's mode is 800x600; turned and at scale 2 it is 300x400 logical pixels.
  std::string second = make_pattern(pictures, "second.png", 600, 800, "cc3300");
  SwaySession sway("output HEADLESS-1 mode 1280x720 position 0 0 bg " + first + " fill\n" +
                       "output HEADLESS-2 mode 800x600 position 1280 100 scale 2 transform 90 bg " +
                       second + " fill\n",
                   2, "336699");
  ASSERT_TRUE(sway.ok()) << sway.log();
  DesktopExports lib;
  ASSERT_TRUE(lib.ok());
  EXPECT_EQ(std::string(lib.GetDeskTopDepth()), "1580x720x24");
  TempFolder folder;
  std::string path = folder / "screen.bmp";
  ASSERT_EQ(lib.ScreenShot(path.c_str()), 0) << lib.GetLastErrorText();
  Bmp bmp = Bmp::read(path);
  ASSERT_EQ(bmp.width, 1580);
  ASSERT_EQ(bmp.height, 720);
  RgbImage grim = grim_capture({"-s", "1"});
  ASSERT_EQ(grim.width, 1580);
  ASSERT_EQ(grim.height, 720);
  // The first output at scale 1 matches exactly.
  EXPECT_EQ(differing_pixels(bmp, grim, 0, 0, 1280, 720), 0);
  // grim scales the second output down with a filter of its own, so it is compared inside its
  // blocks, away from their edges: the background, the corner blocks and the band.
  struct Point {
    int x, y;
  } inside[] = {{1280 + 150, 100 + 120},
                {1280 + 10, 100 + 10},
                {1280 + 290, 100 + 5},
                {1280 + 8, 100 + 390},
                {1280 + 150, 100 + 276}};
  for (const Point& p : inside) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(bmp.at(p.x, p.y), grim.at(p.x, p.y));
  }
  EXPECT_EQ(bmp.at(1280 + 150, 100 + 120), (Rgb{0xcc, 0x33, 0}));
  EXPECT_EQ(bmp.at(1280 + 10, 100 + 10), (Rgb{0xff, 0, 0}));
  // Above and below the second output nothing shows.
  EXPECT_EQ(bmp.at(1280 + 150, 50), (Rgb{0, 0, 0}));
  EXPECT_EQ(bmp.at(1579, 719), (Rgb{0, 0, 0}));
}

// With both DISPLAY and WAYLAND_DISPLAY set the compositor is asked first; X11 takes over when the
// compositor cannot be reached, and a capture that fails both ways names both.
TEST(WaylandScreen, WaylandFirstAndX11WhenTheCompositorIsGone) {
  SwaySession sway("output HEADLESS-1 mode 640x480 bg #336699 solid_color\n", 1, "336699");
  ASSERT_TRUE(sway.ok()) << sway.log();
  XvfbSession xvfb("320x200x24");
  ASSERT_TRUE(xvfb.ok());
  DesktopExports lib;
  ASSERT_TRUE(lib.ok());
  TempFolder folder;
  std::string path = folder / "screen.bmp";
  EXPECT_EQ(std::string(lib.GetDeskTopDepth()), "640x480x24");
  ASSERT_EQ(lib.ScreenShot(path.c_str()), 0) << lib.GetLastErrorText();
  EXPECT_EQ(Bmp::read(path).width, 640);

  setenv("WAYLAND_DISPLAY", (folder / "no-compositor-here").c_str(), 1);
  EXPECT_EQ(std::string(lib.GetDeskTopDepth()), "320x200x24");
  ASSERT_EQ(lib.ScreenShot(path.c_str()), 0) << lib.GetLastErrorText();
  EXPECT_EQ(Bmp::read(path).width, 320);
  EXPECT_EQ(lib.SendClipText("through X11"), 0) << lib.GetLastErrorText();
  EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard"}).out, "through X11");
  EXPECT_STREQ(lib.GetClipText(), "through X11");
  lib.ClearClip();
  EXPECT_STREQ(lib.GetClipText(), "");
  // With neither reachable, every failure names the dead socket and the display. The screen
  // capture also tried the services of the session bus, of which this session has none.
  setenv("DISPLAY", ":65000", 1);
  const std::string both = "Wayland: the Wayland compositor at " + folder / "no-compositor-here" +
                           " cannot be reached: No such file or directory; X11: ";
  EXPECT_EQ(lib.ScreenShot(path.c_str()), -1);
  EXPECT_EQ(std::string(lib.GetLastErrorText()),
            "ScreenShot: KWin: no session bus; the screenshot portal: no session bus; " + both +
                "the X display :65000 cannot be opened");
  EXPECT_EQ(std::string(lib.GetDeskTopDepth()), "0x0x0");
  EXPECT_EQ(std::string(lib.GetLastErrorText()),
            "GetDeskTopDepth: " + both + "the X display :65000 cannot be opened");
  EXPECT_EQ(lib.SendClipText("nowhere"), -1);
  EXPECT_EQ(std::string(lib.GetLastErrorText()),
            "SendClipText: " + both + "the clipboard owner program could not take the clipboard");
}

}  // namespace
}  // namespace vondrel::test
