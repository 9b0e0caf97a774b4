// SPDX-License-Identifier: MIT
// The clipboard exports against a private X server and a selection program no one here wrote
// (xclip): what only X11 has (its owner's answers, owners that misbehave, a server that goes away,
// the host's own error handler). What every desktop shares is in desktop_backends_test.cpp.
// GoogleTest goes before Xlib, whose macros (None, Bool) would clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on

#include <functional>
#include <set>
#include <sstream>

#include "desktop/clipboard_screen_support.h"
#include "desktop/xvfb_session.h"

namespace vondrel::test {
namespace {

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.ok());
    ASSERT_TRUE(lib.ok()) << dlerror();
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }

  // Sets the text from a process that has ended by the time this returns.
  void send_from_child(const std::string& text) {
    ASSERT_EQ(in_child_process([&] { lib.SendClipText(text.c_str()); }), 0);
  }

  RunResult xclip_out(const std::string& target) {
    return run({"xclip", "-o", "-selection", "clipboard", "-t", target});
  }

  // Lets xclip take the clipboard with `text` and waits until it owns it.
  void xclip_in(const std::string& text, const std::string& target = "UTF8_STRING") {
    Window before = XGetSelectionOwner(display, clipboard);
    run({"xclip", "-i", "-selection", "clipboard", "-t", target}, text);
    ASSERT_TRUE(wait_until([&] {
      Window now = XGetSelectionOwner(display, clipboard);
      return now != None && now != before;
    }));
  }

  // Our owner programs serving this server.
  int owner_programs() {
    return owner_programs_with("vondrel-clipboard-owner", xvfb.environment_mark());
  }

  XvfbSession xvfb;
  DesktopExports lib;
  Display* display = nullptr;
  Atom clipboard = None;
};

TEST_F(Clipboard, OwnerAnswersTargetsAndTimestamp) {
  send_from_child("text");
  RunResult targets = xclip_out("TARGETS");
  ASSERT_EQ(targets.status, 0);
  std::set<std::string> names;
  std::istringstream lines(targets.out);
  for (std::string line; std::getline(lines, line);) names.insert(line);
  EXPECT_EQ(names, (std::set<std::string>{"TARGETS", "TIMESTAMP", "UTF8_STRING", "TEXT",
                                          "text/plain;charset=utf-8", "STRING", "text/plain"}));
  RunResult timestamp = xclip_out("TIMESTAMP");
  EXPECT_EQ(timestamp.status, 0);
  EXPECT_FALSE(timestamp.out.empty());
  EXPECT_NE(xclip_out("image/png").status, 0);
}

// Processes of the owner program, living or ended, whose parent is this process.
int owner_children() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::string stat = process_file(entry.path() / "stat");
    std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || stat.find("(vondrel-clipboa") == std::string::npos)
      continue;
    std::istringstream rest(stat.substr(name_end + 2));
    char state;
    int parent = 0;
    rest >> state >> parent;
    if (parent == getpid()) ++count;
  }
  return count;
}

TEST_F(Clipboard, OwnerEndsWhenAnotherProgramTakesTheClipboard) {
  // Set from this process: the owner program leaves it no child, not even one to reap.
  lib.SendClipText("ours");
  EXPECT_EQ(owner_children(), 0);
  ASSERT_EQ(owner_programs(), 1);
  xclip_in("theirs");
  EXPECT_TRUE(wait_until([&] { return owner_programs() == 0; }));
  EXPECT_STREQ(lib.GetClipText(), "theirs");
}

// A client in a process of its own that takes the clipboard, then serves it with `serve`, which
// does not return.
pid_t start_owner(const std::function<void(Display*)>& serve) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    Display* d = XOpenDisplay(nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
    XSync(d, False);
    (void)!write(ready[1], "1", 1);
    serve(d);
    _exit(0);
  }
  // A child that ended before it was ready closes its end, and the read ends with it.
  close(ready[1]);
  char byte;
  bool started = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (started) return pid;
  waitpid(pid, nullptr, 0);
  return -1;
}

// A client that takes the clipboard and never answers.
pid_t start_silent_owner() {
  return start_owner([](Display*) { pause(); });
}

TEST_F(Clipboard, GivesUpOnAnOwnerThatDoesNotAnswer) {
  pid_t owner = start_silent_owner();
  ASSERT_GT(owner, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_STREQ(lib.GetClipText(), "");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_STREQ(lib.GetLastErrorText(),
               "GetClipText: X11: the clipboard's owner did not answer in time");
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  EXPECT_LT(took, std::chrono::milliseconds(4500));
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
}

// A client that takes the clipboard, answers a request with INCR, hands over the first piece
// and then stops sending.
pid_t start_stalling_incr_owner() {
  return start_owner([](Display* d) {
    const Atom incr = XInternAtom(d, "INCR", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    for (;;) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XSelectInput(d, r.requestor, PropertyChangeMask);
        long size = 1 << 20;
        XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
        XEvent answer{};
        answer.xselection = {SelectionNotify, 0,        True,       d,     r.requestor,
                             r.selection,     r.target, r.property, r.time};
        XSendEvent(d, r.requestor, False, 0, &answer);
        XFlush(d);
      } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
        const char piece[] = "the first piece of many";
        XChangeProperty(d, e.xproperty.window, e.xproperty.atom, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece), sizeof piece - 1);
        XSelectInput(d, e.xproperty.window, NoEventMask);
        XFlush(d);
      }
    }
  });
}

// The pieces that came are not the text: a transfer that stops halfway gives none, and says so.
TEST_F(Clipboard, AnOwnerThatStopsHalfwayGivesNoText) {
  pid_t owner = start_stalling_incr_owner();
  ASSERT_GT(owner, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_STREQ(lib.GetClipText(), "");
  EXPECT_STREQ(lib.GetLastErrorText(),
               "GetClipText: X11: the clipboard's owner did not send its text in time");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
}

// A client that takes the clipboard and never answers, but writes a byte on `told` for each
// request it gets: the caller then waits for an answer.
pid_t start_owner_that_tells(int told) {
  return start_owner([told](Display* d) {
    XSetIOErrorHandler([](Display*) -> int { _exit(0); });  // the server went away
    for (;;) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == SelectionRequest) (void)!write(told, "r", 1);
    }
  });
}

TEST_F(Clipboard, ServerGoingAwayDuringACallEndsItQuietly) {
  int told[2];
  ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
  pid_t owner = start_owner_that_tells(told[1]);
  close(told[1]);
  ASSERT_GT(owner, 0);
  XCloseDisplay(display);  // the test's own connection would break too
  display = nullptr;
  // The server goes once the call has asked the owner and waits for its answer.
  bool asked = false;
  std::thread stopper([&] {
    pollfd request{told[0], POLLIN, 0};
    asked = poll(&request, 1, 10000) == 1;
    kill(xvfb.pid(), SIGKILL);
  });
  TempFolder folder;
  std::string errors = folder / "stderr";
  fflush(stderr);
  int saved = dup(2);
  int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, 2);
  auto start = std::chrono::steady_clock::now();
  std::string text = lib.GetClipText();
  auto took = std::chrono::steady_clock::now() - start;
  lib.SendClipText("after");
  dup2(saved, 2);
  close(saved);
  close(file);
  stopper.join();
  close(told[0]);
  EXPECT_TRUE(asked);
  EXPECT_EQ(text, "");
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  EXPECT_EQ(read_file(errors), "");
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
}

int g_host_errors = 0;
int count_host_error(Display*, XErrorEvent*) { return ++g_host_errors, 0; }

TEST_F(Clipboard, HostErrorHandlerKeepsGettingItsOwnErrors) {
  XSetErrorHandler(count_host_error);
  constexpr int kErrors = 200;
  std::thread host([&] {
    // Bad requests on the host's own connection while the library works on its own.
    for (int i = 0; i < kErrors; ++i) {
      XMapWindow(display, 0x7FFFFFF0);
      XSync(display, False);
    }
  });
  for (int i = 0; i < 20; ++i) {
    lib.SendClipText("x");
    lib.GetClipText();
    lib.ClearClip();
  }
  host.join();
  EXPECT_EQ(g_host_errors, kErrors);
  EXPECT_EQ(XSetErrorHandler(nullptr), &count_host_error);
}

}  // namespace
}  // namespace vondrel::test
