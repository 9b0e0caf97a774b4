// SPDX-License-Identifier: MIT
// Starting the programs of a private desktop session: the user they run as, a program started in
// the background as that user with an environment of its own, and a session bus that says where
// it listens.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/clipboard_screen_support.h"

namespace vondrel::test {

struct SessionUser {
  uid_t uid = geteuid();
  gid_t gid = getegid();
};

// The test's own user, or "nobody" when the test runs as root: compositors refuse root, and KWin
// can only look at programs of its own user. Nothing when root has no "nobody" to hand over to.
inline std::optional<SessionUser> session_user() {
  if (geteuid() != 0) return SessionUser{};
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) return std::nullopt;
  return SessionUser{nobody->pw_uid, nobody->pw_gid};
}

// How a program of a session starts.
struct ProgramStart {
  std::vector<std::string> environment{};  // all the environment it gets
  std::string log{};                       // its output; dropped when empty
  SessionUser user{};
  std::string folder{};  // where it runs; the test's own when empty
  int fd3 = -1;          // becomes its descriptor 3
};

// Starts a program (found on PATH) in the background as `how` says. It has a process group of
// its own, so that the test's terminal signals go to the test alone and the program can be ended
// with what it started; and it ends with the test program, also one that dies without its
// destructors (a sanitizer's report, a crash).
inline pid_t start_program(const std::vector<std::string>& args, const ProgramStart& how) {
  // Everything the child needs is made before the fork: a test program may run threads.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : how.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int log =
      how.log.empty() ? -1 : open(how.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool switch_user = geteuid() != how.user.uid;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) {
    if (log >= 0) close(log);
    return pid;
  }
  int null = open("/dev/null", O_RDWR);
  if (how.fd3 == 3)
    fcntl(3, F_SETFD, 0);  // the same descriptor: dup2 would leave it close-on-exec
  else if (how.fd3 >= 0)
    dup2(how.fd3, 3);
  dup2(null, 0);
  dup2(log >= 0 ? log : null, 1);
  dup2(log >= 0 ? log : null, 2);
  setpgid(0, 0);
  if (switch_user &&
      (setgroups(0, nullptr) != 0 || setgid(how.user.gid) != 0 || setuid(how.user.uid) != 0))
    _exit(127);
  if (!how.folder.empty() && chdir(how.folder.c_str()) != 0) _exit(127);
  // Set after the change of user, which clears it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Ends a child program of the test's, and the process group it leads (what it started there):
// asked to end first, killed when it has not ended 10 s later.
inline void end_program(pid_t pid) {
  if (pid <= 0) return;
  bool leads_group = getpgid(pid) == pid;
  kill(leads_group ? -pid : pid, SIGTERM);
  if (!wait_until([&] { return waitpid(pid, nullptr, WNOHANG) == pid; },
                  std::chrono::seconds(10))) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (leads_group) kill(-pid, SIGKILL);  // what it left behind in its group
}

struct StartedBus {
  pid_t pid = -1;
  std::string address;  // empty when it did not come to listen
};

// Starts a D-Bus daemon as `how` says, with `extra` arguments (its own --address, say), and waits
// up to 20 s for it to listen: it writes its address on descriptor 3 once it does.
inline StartedBus start_bus_daemon(ProgramStart how, const std::vector<std::string>& extra = {}) {
  StartedBus bus;
  int address_pipe[2];
  if (pipe2(address_pipe, O_CLOEXEC) != 0) return bus;
  how.fd3 = address_pipe[1];
  std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                   "--print-address=3"};
  args.insert(args.end(), extra.begin(), extra.end());
  bus.pid = start_program(args, how);
  close(address_pipe[1]);
  std::string address;
  char c;
  pollfd ready{address_pipe[0], POLLIN, 0};
  while (poll(&ready, 1, 20000) == 1 && read(address_pipe[0], &c, 1) == 1 && c != '\n')
    address += c;
  close(address_pipe[0]);
  if (bus.pid > 0) bus.address = address;
  return bus;
}

// The command that asks the session bus whether a program owns `name`; it prints "boolean true"
// when one does.
inline std::vector<std::string> bus_name_query(const std::string& name) {
  return {"dbus-send",
          "--session",
          "--print-reply",
          "--dest=org.freedesktop.DBus",
          "/",
          "org.freedesktop.DBus.NameHasOwner",
          "string:" + name};
}

}  // namespace vondrel::test
