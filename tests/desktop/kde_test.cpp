// SPDX-License-Identifier: MIT
// ScreenShot and the clipboard on KDE Plasma: a real KWin, headless with its Xwayland, on a
// private session bus, with the library installed as its packages install it and called as a
// user's program calls it (the command-line tool). KWin checks its screenshot interface's
// permission itself, through the helper's desktop entry.
#include <gtest/gtest.h>

#include "desktop/bmp_file.h"
#include "desktop/kwin_session.h"
#include "desktop/picture_window.h"

namespace vondrel::test {
namespace {

constexpr int kWidth = 640, kHeight = 480;

class KdePlasma : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kwin.ok()) << kwin.log(); }

  void show_picture(const std::string& backend) {
    ASSERT_TRUE(test::show_picture(session(), backend, screen_file(), kWidth, kHeight));
  }

  DesktopSession& session() { return kwin.session(); }
  std::string screen_file() { return session().out_folder() + "/screen.bmp"; }

  KWinSession kwin{kWidth, kHeight};
};

TEST_F(KdePlasma, ScreenShotIsTheWholeWorkspaceAsShown) {
  show_picture("wayland");
  std::filesystem::remove(screen_file());
  RunResult shot = session().vondrel({"ScreenShot", screen_file(), "+", "GetDeskTopDepth"});
  ASSERT_EQ(shot.status, 0) << shot.out;
  EXPECT_EQ(shot.out, "0\n640x480x24\n");
  EXPECT_EQ(pixels_unlike_picture(Bmp::read(screen_file()), kWidth, kHeight), 0);

  // An X11 program in the Plasma session takes it the same way.
  std::filesystem::remove(screen_file());
  session().unset("WAYLAND_DISPLAY");
  shot = session().vondrel({"ScreenShot", screen_file()});
  ASSERT_EQ(shot.status, 0) << shot.out;
  EXPECT_EQ(pixels_unlike_picture(Bmp::read(screen_file()), kWidth, kHeight), 0);
}

// KWin's own check is what allows the helper: a copy of the installation elsewhere, whose helper
// no desktop entry names, is refused, and the failure says so beside every other path tried. (The
// copy lies in the session's folder, which the session's user can read, as it may not the build
// tree.)
TEST_F(KdePlasma, AHelperWithoutItsDesktopEntryIsRefused) {
  const std::string copy = session().folder() + "/unlisted";
  ASSERT_EQ(run({"cp", "-a", session().prefix(), copy}).status, 0);
  RunResult shot = session().run({"sh", "-c", "exec \"$0\" --fail ScreenShot \"$1\" 2>&1",
                                  copy + "/bin/vondrel", screen_file()});
  EXPECT_EQ(shot.status, 1);
  EXPECT_EQ(shot.out,
            "-1\nScreenShot: KWin: not allowed, since KWin finds no desktop entry "
            "vondrel-kde-screenshot.desktop in the applications folders of XDG_DATA_DIRS naming "
            "this helper; the screenshot portal: the session bus offers no screenshot portal; "
            "Wayland: the compositor offers no capture protocol (wlr-screencopy-unstable-v1); "
            "X11: the screen could not be captured\n");
  EXPECT_FALSE(std::filesystem::exists(screen_file()));
}

// Both ways with wl-copy and wl-paste, and with xclip while an X11 window has the focus (KWin
// hands the clipboard between Wayland and X11 only then).
TEST_F(KdePlasma, ClipboardBothWaysWithTheDesktopsTools) {
  const std::string text = "from Vondrel: \xC3\xA4\xC3\xB6 \xE2\x82\xAC\r\nline two";
  RunResult sent = session().vondrel({"SendClipText", text});
  ASSERT_EQ(sent.status, 0) << sent.out;
  EXPECT_EQ(session().run({"wl-paste", "--no-newline"}).out, text);

  // wl-copy's default offer, as a user types it; its serving process ends with the session. On
  // a KDE session without KDE's command-line tools it names its type with stray bytes.
  session().run({"sh", "-c", "printf '%s' 'set by wl-copy' | wl-copy >/dev/null 2>&1"});
  ASSERT_TRUE(wait_until([&] {
    return session().run({"wl-paste", "--no-newline"}).out == "set by wl-copy";
  }));
  EXPECT_EQ(session().vondrel({"GetClipText"}).out, "set by wl-copy\n");

  show_picture("x11");
  ASSERT_EQ(session().vondrel({"SendClipText", text}).status, 0);
  EXPECT_EQ(session().run({"xclip", "-o", "-selection", "clipboard"}).out, text);
  session().run({"sh", "-c", "printf '%s' 'set by xclip' | xclip -selection clipboard -i"});
  ASSERT_TRUE(wait_until([&] { return session().run({"wl-paste"}).out == "set by xclip\n"; }));
  EXPECT_EQ(session().vondrel({"GetClipText"}).out, "set by xclip\n");
  session().unset("WAYLAND_DISPLAY");
  EXPECT_EQ(session().vondrel({"GetClipText"}).out, "set by xclip\n");
}

}  // namespace
}  // namespace vondrel::test
