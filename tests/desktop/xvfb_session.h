// SPDX-License-Identifier: MIT
// A private X server for desktop tests: starts Xvfb on a free display number, points DISPLAY at
// it for the lifetime of the object, and stops it afterwards. Meanwhile the test sees no session
// bus (see no_session_bus.h).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "desktop/no_session_bus.h"
#include "desktop/session_programs.h"
#include "support/environment_variable.h"

extern char** environ;

namespace vondrel::test {

class XvfbSession {
 public:
  // `screen` is Xvfb's WxHxD screen geometry; `extra` are further server options (such as
  // "-extension", "RANDR" to leave an extension out).
  explicit XvfbSession(const std::string& screen = "1366x768x24",
                       const std::vector<std::string>& extra = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    // -noreset: without it the server resets when its last client leaves, which wipes monitors
    // and selections between steps of a test.
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd,  "-noreset", "-nolisten",
                                     "tcp",  "-screen",    "0", screen};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    // A server that never gets ready must not hang the test: give it 20 s.
    pollfd ready{fds[0], POLLIN, 0};
    while (poll(&ready, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (pid_ > 0 && !number.empty()) {
      display_ = ":" + number;
      display_variable_.set(display_);
      // Display numbers are handed out again as soon as a server ends, while the clients of the
      // one before may not have noticed yet; this marks the programs started meanwhile as this
      // server's alone.
      marker_ = std::to_string(getpid()) + "." + std::to_string(pid_);
      marker_variable_.set(marker_);
    }
  }
  ~XvfbSession() { end_program(pid_); }
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  // The server's process, for tests that make the server go away.
  pid_t pid() const { return pid_; }
  // The environment entry that the programs started while this server runs inherit, and those
  // of another server under the same display number lack.
  std::string environment_mark() const { return std::string(kMarker) + "=" + marker_; }

 private:
  static constexpr const char* kMarker = "VONDREL_TEST_X_SERVER";

  NoSessionBus no_session_bus_;
  pid_t pid_ = -1;
  std::string display_;
  std::string marker_;
  EnvironmentVariable display_variable_{"DISPLAY"}, marker_variable_{kMarker};
};

}  // namespace vondrel::test
