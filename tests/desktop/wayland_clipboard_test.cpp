// SPDX-License-Identifier: MIT
// What only the Wayland clipboard has: the types our owner program offers, in the order a reader
// prefers them. What every desktop shares is in desktop_backends_test.cpp.
#include <gtest/gtest.h>

#include "desktop/clipboard_screen_support.h"
#include "desktop/sway_session.h"

namespace vondrel::test {
namespace {

TEST(WaylandClipboard, OwnerOffersEveryTextType) {
  SwaySession sway{"output HEADLESS-1 mode 640x480 bg #202020 solid_color\n", 1, "202020"};
  ASSERT_TRUE(sway.ok()) << sway.log();
  DesktopExports lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  ASSERT_EQ(in_child_process([&] { _exit(lib.SendClipText("text") == 0 ? 0 : 1); }), 0);
  EXPECT_EQ(run({"wl-paste", "--list-types"}).out,
            "text/plain;charset=utf-8\nUTF8_STRING\nTEXT\nSTRING\ntext/plain\n");
}

}  // namespace
}  // namespace vondrel::test
