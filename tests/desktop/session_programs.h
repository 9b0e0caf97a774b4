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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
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

// The files of the X displays in /tmp now: their lock files (".X5-lock") and their sockets
// (".X11-unix/X5").
inline std::vector<std::string> x_display_files() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec)) {
    std::string name = entry.path().filename();
    if (name.rfind(".X", 0) == 0 && name.size() > 7 && name.substr(name.size() - 5) == "-lock")
      files.push_back(entry.path());
  }
  for (const auto& entry : std::filesystem::directory_iterator("/tmp/.X11-unix", ec))
    files.push_back(entry.path());
  return files;
}

// Whether an X display's file is left over: a lock whose server has ended, or a socket on which
// nothing listens.
inline bool x_display_file_ended(const std::string& path, const struct stat& st) {
  if (S_ISREG(st.st_mode)) {
    pid_t server = 0;
    std::ifstream(path) >> server;
    return server <= 0 || (kill(server, 0) != 0 && errno == ESRCH);
  }
  if (!S_ISSOCK(st.st_mode) || path.size() >= sizeof(sockaddr_un::sun_path)) return false;
  // A server takes its display's lock before it makes the socket: while the lock's server runs,
  // the socket is its own, listening or about to.
  const std::string lock = "/tmp/.X" + path.substr(path.rfind('X') + 1) + "-lock";
  struct stat lock_st {};
  if (lstat(lock.c_str(), &lock_st) == 0 && !x_display_file_ended(lock, lock_st)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  bool refused = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                 errno == ECONNREFUSED;
  close(fd);
  return refused;
}

// Removes the X display files that `uid`'s programs made (or made again) since `since` and that
// are left over. A compositor that ends with the rest of its process group (its Xwayland) leaves
// its displays' files in /tmp, which the machine would keep.
inline void remove_ended_x_displays(uid_t uid, const timespec& since) {
  for (const std::string& path : x_display_files()) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != uid) continue;
    if (st.st_mtim.tv_sec < since.tv_sec ||
        (st.st_mtim.tv_sec == since.tv_sec && st.st_mtim.tv_nsec < since.tv_nsec))
      continue;
    if (x_display_file_ended(path, st)) unlink(path.c_str());
  }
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
