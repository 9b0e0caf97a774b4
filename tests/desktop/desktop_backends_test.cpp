// SPDX-License-Identifier: MIT
// The clipboard and screen exports on each desktop the library talks to itself, one set of tests
// for both: a private X server (Xvfb) against xclip, and a Wayland compositor without an X server
// (headless sway) against wl-copy and wl-paste, each with a screen of 320 x 200. The text is set
// and read in processes of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "desktop/clipboard_screen_support.h"
#include "desktop/sway_session.h"
#include "desktop/xvfb_session.h"

namespace vondrel::test {
namespace {

// A desktop with its own clipboard tools.
class ClipboardDesktop {
 public:
  virtual ~ClipboardDesktop() = default;
  virtual bool ok() const = 0;
  // Reads the clipboard as `type` with the desktop's tool.
  virtual RunResult paste(const std::string& type) const = 0;
  // Sets the clipboard to `text` as `type` with the desktop's tool, in a process that goes on
  // serving it; returns once it does.
  void copy(const std::string& text, const std::string& type = "UTF8_STRING") const {
    start_copy(text, type);
    ASSERT_TRUE(wait_until([&] { return paste(type).out == text; }));
  }
  // Our owner programs serving this desktop.
  virtual int owner_programs() const = 0;

 protected:
  virtual void start_copy(const std::string& text, const std::string& type) const = 0;
};

class X11Desktop : public ClipboardDesktop {
 public:
  bool ok() const override { return xvfb_.ok(); }
  RunResult paste(const std::string& type) const override {
    return run({"xclip", "-o", "-selection", "clipboard", "-t", type});
  }
  int owner_programs() const override {
    return owner_programs_with("vondrel-clipboard-owner", xvfb_.environment_mark());
  }

 private:
  void start_copy(const std::string& text, const std::string& type) const override {
    run({"xclip", "-i", "-selection", "clipboard", "-t", type}, text);
  }
  XvfbSession xvfb_{"320x200x24"};
};

class WaylandDesktop : public ClipboardDesktop {
 public:
  bool ok() const override { return sway_.ok(); }
  RunResult paste(const std::string& type) const override {
    return run({"wl-paste", "--no-newline", "--type", type});
  }
  int owner_programs() const override {
    return owner_programs_with("vondrel-wayland-clipboard-owner",
                               "WAYLAND_DISPLAY=" + sway_.socket());
  }

 private:
  // wl-copy reads the text from its input and forks the process that serves it; the shell
  // around it ends only after wl-copy's first process has, so it is not stopped halfway.
  void start_copy(const std::string& text, const std::string& type) const override {
    run({"sh", "-c", "wl-copy --type \"$0\" >/dev/null 2>&1", type}, text);
  }
  SwaySession sway_{"output HEADLESS-1 mode 320x200 bg #202020 solid_color\n", 1, "202020"};
};

class OnEachDesktop : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "X11")
      desktop = std::make_unique<X11Desktop>();
    else
      desktop = std::make_unique<WaylandDesktop>();
    ASSERT_TRUE(desktop->ok());
    ASSERT_TRUE(lib.ok()) << dlerror();
  }

  // Sets the text from a process that has ended by the time this returns.
  void send_from_child(const std::string& text) {
    ASSERT_EQ(in_child_process([&] { _exit(lib.SendClipText(text.c_str()) == 0 ? 0 : 1); }), 0);
  }

  std::unique_ptr<ClipboardDesktop> desktop;
  DesktopExports lib;
};

TEST_P(OnEachDesktop, OtherProgramsReadWhatWasSentInEveryOfferedForm) {
  const std::string german =
      "Gr\xC3\xBC\xC3\x9F"
      "e\r\nzwei \xE2\x82\xAC";  // "Grüße", CR LF, "zwei €"
  struct Case {
    std::string sent, type, read;
  } cases[] = {
      {"one\r\ntwo\r\n", "UTF8_STRING", "one\r\ntwo\r\n"},
      {german, "UTF8_STRING", german},
      {german, "text/plain;charset=utf-8", german},
      {german, "text/plain", german},
      {german, "STRING",
       "Gr\xFC\xDF"
       "e\r\nzwei ?"},
      {german, "TEXT", german},  // not all of it fits ISO 8859-1
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "TEXT",
       "Gr\xFC\xDF"
       "e"},
      // A text that is not UTF-8 is Windows-1252 throughout.
      {"caf\xE9 \x80 \x81 \xC3\xA9", "UTF8_STRING",
       "caf\xC3\xA9 \xE2\x82\xAC \xC2\x81 \xC3\x83\xC2\xA9"},
      // The empty text is a text on the clipboard, not an empty clipboard.
      {"", "UTF8_STRING", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " of \"" + c.sent + "\"");
    send_from_child(c.sent);
    RunResult read = desktop->paste(c.type);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.out, c.read);
  }
  EXPECT_EQ(lib.GetClipText(), std::string());
  // Each text replaced the one before, and its owner program with it.
  EXPECT_TRUE(wait_until([&] { return desktop->owner_programs() == 1; }));
}

TEST_P(OnEachDesktop, ReadsWhatOtherProgramsSet) {
  struct Case {
    std::string set, type, read;
    std::string only = {};  // the one desktop that has such owners
  } cases[] = {
      {"one\r\ntwo\r\n", "UTF8_STRING", "one\r\ntwo\r\n"},
      {"Z\xC3\xBCrich \xE2\x82\xAC", "UTF8_STRING", "Z\xC3\xBCrich \xE2\x82\xAC"},
      {"Z\xC3\xBCrich \xE2\x82\xAC", "text/plain;charset=utf-8", "Z\xC3\xBCrich \xE2\x82\xAC"},
      // An owner with ISO 8859-1 text only: the text comes back as UTF-8. (wl-copy offers every
      // text type for any one it is given, the same bytes under all, so only xclip makes one.)
      {"caf\xE9\r\n", "STRING", "caf\xC3\xA9\r\n", "X11"},
      // Zero bytes are part of the text; a caller that reads up to the NUL sees "before".
      {std::string("before\0after", 12), "UTF8_STRING", std::string("before\0after", 12)},
      // A sole type whose name is stray bytes, printable or not, as wl-copy makes when it cannot
      // tell its input's type, holds text; a sole media type of another kind does not.
      {"stray", "eyAU|U", "stray", "Wayland"},
      {"stray", "\x12<s'V", "stray", "Wayland"},
      {"not text", "image/png", "", "Wayland"},
  };
  for (const auto& c : cases) {
    if (!c.only.empty() && c.only != GetParam()) continue;
    SCOPED_TRACE(c.type + " of \"" + c.read + "\"");
    desktop->copy(c.set, c.type);
    EXPECT_EQ(lib.clip_text(), c.read);
  }
}

TEST_P(OnEachDesktop, LargeTextsGoBothWays) {
  // Over 1 MiB of lines with CR LF and non-ASCII: past the largest single request of X11's
  // either side, so both hand it over with INCR there, and through the pipes on Wayland.
  auto large_text = [](const std::string& word) {
    std::string text;
    for (int line = 0; text.size() < (1u << 20) + 4096; ++line)
      text += word + " " + std::to_string(line) + " \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC\r\n";
    return text;
  };
  std::string sent = large_text("Zeile");
  send_from_child(sent);
  RunResult read = desktop->paste("UTF8_STRING");
  EXPECT_EQ(read.status, 0);
  EXPECT_TRUE(read.out == sent) << read.out.size() << " bytes read of " << sent.size();
  EXPECT_TRUE(lib.GetClipText() == sent);

  std::string set = large_text("Linie");
  desktop->copy(set);
  EXPECT_TRUE(lib.GetClipText() == set);
}

TEST_P(OnEachDesktop, ClearClipOrAnotherOwnerEndsOurs) {
  send_from_child("to be cleared");
  ASSERT_EQ(desktop->owner_programs(), 1);
  EXPECT_EQ(lib.ClearClip(), 0);
  EXPECT_STREQ(lib.GetClipText(), "");
  EXPECT_NE(desktop->paste("UTF8_STRING").status, 0);
  EXPECT_TRUE(wait_until([&] { return desktop->owner_programs() == 0; }));

  send_from_child("to be replaced");
  ASSERT_EQ(desktop->owner_programs(), 1);
  desktop->copy("replacement");
  EXPECT_TRUE(wait_until([&] { return desktop->owner_programs() == 0; }));
  EXPECT_STREQ(lib.GetClipText(), "replacement");
  // Clearing empties a clipboard that another program holds as well.
  EXPECT_EQ(lib.ClearClip(), 0);
  EXPECT_STREQ(lib.GetClipText(), "");
  EXPECT_NE(desktop->paste("UTF8_STRING").status, 0);
}

// Screen and clipboard calls from several threads at once, each with a file of its own: every
// capture is whole and every clipboard read gives one of the texts the threads sent.
TEST_P(OnEachDesktop, ScreenAndClipboardCallsFromSeveralThreadsAtOnce) {
  TempFolder folder;
  constexpr int kThreads = 6;
  std::vector<std::string> sent, failures(kThreads);
  for (int t = 0; t < kThreads; ++t) sent.push_back("clip text of thread " + std::to_string(t));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string path = folder / ("screen-" + std::to_string(t) + ".bmp");
      for (int i = 0; i < 3; ++i) {
        if (std::string(lib.GetDeskTopDepth()) != "320x200x24") failures[t] = "GetDeskTopDepth";
        if (lib.ScreenShot(path.c_str()) != 0) failures[t] = "ScreenShot";
        if (std::filesystem::file_size(path) != 54 + 320 * 3 * 200) failures[t] = "file size";
        if (lib.SendClipText(sent[t].c_str()) != 0) failures[t] = "SendClipText";
        std::string got = lib.GetClipText();
        if (std::find(sent.begin(), sent.end(), got) == sent.end())
          failures[t] = "GetClipText gave \"" + got + "\"";
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
  lib.ClearClip();
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnEachDesktop, ::testing::Values("X11", "Wayland"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vondrel::test
