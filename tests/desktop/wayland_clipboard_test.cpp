// SPDX-License-Identifier: MIT
// The clipboard exports on a Wayland compositor without an X server (headless sway), against
// wl-copy and wl-paste, with the text set in processes of their own.
#include <gtest/gtest.h>

#include "desktop/clipboard_screen_support.h"
#include "desktop/sway_session.h"

namespace vondrel::test {
namespace {

class WaylandClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sway.ok()) << sway.log();
    ASSERT_TRUE(lib.ok()) << dlerror();
  }

  // Sets the text from a process that has ended by the time this returns.
  void send_from_child(const std::string& text) {
    ASSERT_EQ(in_child_process([&] { _exit(lib.SendClipText(text.c_str()) == 0 ? 0 : 1); }), 0);
  }

  static RunResult paste(const std::string& type = {}) {
    std::vector<std::string> args = {"wl-paste", "--no-newline"};
    if (!type.empty()) args.insert(args.end(), {"--type", type});
    return run(args);
  }

  // Lets wl-copy take the clipboard with `text` and waits until it serves it. wl-copy reads the
  // text from its input and forks the process that serves it; the shell around it ends only
  // after wl-copy's first process has, so it is not stopped halfway.
  static void copy(const std::string& text) {
    run({"sh", "-c", "wl-copy >/dev/null 2>&1"}, text);
    ASSERT_TRUE(wait_until([&] { return paste().out == text; }));
  }

  // Our owner programs serving this compositor.
  int owner_programs() const {
    return owner_programs_with("vondrel-wayland-clipboard-owner",
                               "WAYLAND_DISPLAY=" + sway.socket());
  }

  SwaySession sway{"output HEADLESS-1 mode 640x480 bg #202020 solid_color\n", 1, "202020"};
  DesktopExports lib;
};

TEST_F(WaylandClipboard, OtherProgramsReadWhatWasSentInEveryOfferedForm) {
  const std::string text = "line one\r\nline two: \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC";
  send_from_child(text);
  EXPECT_EQ(paste().out, text);
  EXPECT_EQ(paste("UTF8_STRING").out, text);
  // STRING is ISO 8859-1, where the euro sign has no place; TEXT is then UTF-8.
  EXPECT_EQ(paste("STRING").out, "line one\r\nline two: \xE4\xF6\xFC ?");
  EXPECT_EQ(paste("TEXT").out, text);
  EXPECT_EQ(run({"wl-paste", "--list-types"}).out,
            "text/plain;charset=utf-8\nUTF8_STRING\nTEXT\nSTRING\ntext/plain\n");
  EXPECT_EQ(lib.GetClipText(), text);

  // A text that is not UTF-8 is taken as Windows-1252; one that fits ISO 8859-1 goes as such.
  send_from_child("caf\xE9");
  EXPECT_EQ(paste().out, "caf\xC3\xA9");
  EXPECT_EQ(paste("TEXT").out, "caf\xE9");

  // The empty text is a text on the clipboard, not an empty clipboard.
  send_from_child("");
  RunResult empty = paste();
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(WaylandClipboard, ReadsWhatOtherProgramsSetLargeTextsIncluded) {
  copy("set by wl-copy: \xC3\xA4 \xE2\x82\xAC");
  EXPECT_STREQ(lib.GetClipText(), "set by wl-copy: \xC3\xA4 \xE2\x82\xAC");

  // Several MiB of lines with CR LF and non-ASCII go through the pipes both ways.
  auto large_text = [](const std::string& word) {
    std::string text;
    for (int line = 0; text.size() < (4u << 20); ++line)
      text += word + " " + std::to_string(line) + " \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC\r\n";
    return text;
  };
  std::string sent = large_text("Zeile");
  send_from_child(sent);
  RunResult read = paste();
  EXPECT_EQ(read.status, 0);
  EXPECT_TRUE(read.out == sent) << read.out.size() << " bytes read of " << sent.size();
  EXPECT_TRUE(lib.GetClipText() == sent);
  std::string set = large_text("Linie");
  copy(set);
  EXPECT_TRUE(lib.GetClipText() == set);
}

TEST_F(WaylandClipboard, ClearClipOrAnotherOwnerEndsOurs) {
  send_from_child("to be cleared");
  EXPECT_EQ(owner_programs(), 1);
  EXPECT_EQ(lib.ClearClip(), 0);
  EXPECT_NE(paste().status, 0);
  EXPECT_STREQ(lib.GetClipText(), "");
  EXPECT_TRUE(wait_until([&] { return owner_programs() == 0; }));

  send_from_child("to be replaced");
  EXPECT_EQ(owner_programs(), 1);
  copy("replacement");
  EXPECT_TRUE(wait_until([&] { return owner_programs() == 0; }));
  EXPECT_STREQ(lib.GetClipText(), "replacement");
  // Clearing empties a clipboard that another program holds as well.
  EXPECT_EQ(lib.ClearClip(), 0);
  EXPECT_NE(paste().status, 0);
}

}  // namespace
}  // namespace vondrel::test
