// SPDX-License-Identifier: MIT
// ScreenShot through the screenshot portal, which comes before the compositor's capture: the real
// portal frontend (xdg-desktop-portal) on a private session bus with a scripted backend, beside
// headless sway.
#include <gtest/gtest.h>

#include "desktop/bmp_file.h"
#include "desktop/clipboard_screen_support.h"
#include "desktop/portal_session.h"
#include "desktop/sway_session.h"

namespace vondrel::test {
namespace {

// An image unlike the screen, so that the capture shows which path it came from: a gradient with
// a block in one corner, written as a PNG, and its pixels as ImageMagick reads them.
struct PortalImage {
  std::string path;
  RgbImage pixels;
};

PortalImage make_portal_image(const TempFolder& folder) {
  PortalImage image{folder / "portal.png", {}};
  RunResult made = run({"convert", "-size", "300x200", "gradient:#ff8000-#0040c0", "-fill",
                        "#00ff00", "-draw", "rectangle 0,0 29,19", "PNG24:" + image.path});
  EXPECT_EQ(made.status, 0);
  image.pixels = RgbImage::from_ppm(run({"convert", image.path, "-depth", "8", "ppm:-"}).out);
  return image;
}

TEST(WaylandPortal, ScreenShotTakesThePortalsImageWhenItGivesOne) {
  SwaySession sway("output HEADLESS-1 mode 640x480 bg #336699 solid_color\n", 1, "336699");
  ASSERT_TRUE(sway.ok()) << sway.log();
  TempFolder folder;
  PortalImage image = make_portal_image(folder);
  ASSERT_EQ(image.pixels.width, 300);
  PortalSession portal(image.path, 0);
  ASSERT_TRUE(portal.ok());
  DesktopExports lib;
  ASSERT_TRUE(lib.ok());
  std::string path = folder / "screen.bmp";
  ASSERT_EQ(lib.ScreenShot(path.c_str()), 0) << lib.GetLastErrorText();
  Bmp bmp = Bmp::read(path);
  ASSERT_EQ(bmp.width, 300);
  ASSERT_EQ(bmp.height, 200);
  int differing = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      if (!(bmp.at(x, y) == image.pixels.at(x, y))) ++differing;
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(bmp.at(0, 0), (Rgb{0, 0xff, 0}));
  // Asked without a dialog; the frontend asked its backend once for the permission to.
  EXPECT_EQ(portal.log(), "access\ninteractive=False permission_store_checked=True\n");
  // The portal's file was made for this call and is gone.
  EXPECT_TRUE(std::filesystem::is_empty(portal.out_folder()));
  // The desktop table still comes from the compositor.
  EXPECT_EQ(std::string(lib.GetDeskTopDepth()), "640x480x24");
}

TEST(WaylandPortal, APortalThatRefusesLeavesItToTheCompositorsCapture) {
  SwaySession sway("output HEADLESS-1 mode 640x480 bg #336699 solid_color\n", 1, "336699");
  ASSERT_TRUE(sway.ok()) << sway.log();
  TempFolder folder;
  PortalImage image = make_portal_image(folder);
  PortalSession portal(image.path, 2);
  ASSERT_TRUE(portal.ok());
  DesktopExports lib;
  ASSERT_TRUE(lib.ok());
  std::string path = folder / "screen.bmp";
  ASSERT_EQ(lib.ScreenShot(path.c_str()), 0) << lib.GetLastErrorText();
  Bmp bmp = Bmp::read(path);
  ASSERT_EQ(bmp.width, 640);
  ASSERT_EQ(bmp.height, 480);
  EXPECT_EQ(bmp.at(320, 240), (Rgb{0x33, 0x66, 0x99}));
  EXPECT_NE(portal.log().find("interactive=False"), std::string::npos) << portal.log();
}

}  // namespace
}  // namespace vondrel::test
