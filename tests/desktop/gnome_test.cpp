// SPDX-License-Identifier: MIT
// ScreenShot and the clipboard on GNOME: a real GNOME Shell, headless with its Xwayland, its
// screenshot portal on a private session bus, with the library installed as its packages install
// it and called as a user's program calls it (the command-line tool). GNOME asks the user once
// whether programs may take screenshots; the tests answer as a person would, through the
// permission store.
#include <gtest/gtest.h>

#include "desktop/bmp_file.h"
#include "desktop/gnome_session.h"
#include "desktop/picture_window.h"

namespace vondrel::test {
namespace {

constexpr int kWidth = 640, kHeight = 480;

class Gnome : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gnome.ok()) << gnome.log(); }

  DesktopSession& session() { return gnome.session(); }
  std::string screen_file() { return session().out_folder() + "/screen.bmp"; }

  GnomeSession gnome{kWidth, kHeight};
};

TEST_F(Gnome, ScreenShotOnceScreenshotsAreAllowed) {
  ASSERT_TRUE(gnome.allow_screenshots("yes"));
  ASSERT_TRUE(show_picture(session(), "wayland", screen_file(), kWidth, kHeight));
  std::filesystem::remove(screen_file());
  RunResult shot = session().vondrel({"ScreenShot", screen_file(), "+", "GetDeskTopDepth"});
  ASSERT_EQ(shot.status, 0) << shot.out;
  EXPECT_EQ(shot.out, "0\n640x480x24\n");
  EXPECT_EQ(pixels_unlike_picture(Bmp::read(screen_file()), kWidth, kHeight), 0);

  // An X11 program in the GNOME session goes through the portal too.
  std::filesystem::remove(screen_file());
  session().unset("WAYLAND_DISPLAY");
  shot = session().vondrel({"ScreenShot", screen_file()});
  ASSERT_EQ(shot.status, 0) << shot.out;
  EXPECT_EQ(pixels_unlike_picture(Bmp::read(screen_file()), kWidth, kHeight), 0);
}

TEST_F(Gnome, RefusedScreenshotsSayHowToAllowThem) {
  ASSERT_TRUE(gnome.allow_screenshots("no"));
  RunResult shot = session().vondrel({"ScreenShot", screen_file()});
  EXPECT_EQ(shot.status, 1);
  EXPECT_NE(shot.out.find("the screenshot portal: the desktop did not allow the screenshot (to "
                          "allow them for good: Settings > Privacy > Screenshots, or the "
                          "permission store's entry screenshot/screenshot set to yes for this "
                          "program); Wayland: the compositor offers no capture protocol"),
            std::string::npos)
      << shot.out;
  EXPECT_FALSE(std::filesystem::exists(screen_file()));
}

// GNOME's compositor has no clipboard protocol for programs without a window; its Xwayland
// bridges the clipboard, which X11's tools reach. (wl-copy and wl-paste need a keyboard, which a
// headless GNOME Shell's seat lacks.)
TEST_F(Gnome, ClipboardBothWaysThroughXwayland) {
  const std::string text = "from Vondrel: \xC3\xA4\xC3\xB6 \xE2\x82\xAC\r\nline two";
  RunResult sent = session().vondrel({"SendClipText", text});
  ASSERT_EQ(sent.status, 0) << sent.out;
  EXPECT_EQ(session().run({"xclip", "-o", "-selection", "clipboard"}).out, text);
  session().run({"sh", "-c", "printf '%s' 'set by xclip' | xclip -selection clipboard -i"});
  EXPECT_EQ(session().vondrel({"GetClipText"}).out, "set by xclip\n");
}

}  // namespace
}  // namespace vondrel::test
