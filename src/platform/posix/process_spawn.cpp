// SPDX-License-Identifier: MIT
#include "platform/process_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"

extern char** environ;

namespace vondrel::platform {

namespace {

// Polling interval where the kernel gives no process descriptor to wait on.
constexpr int kFallbackPollMs = 10;

// Through syscall(): the C library's declaration is missing its C linkage in some releases.
int open_process_descriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The spawn attributes and file actions, released on every path out of spawn_program.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

std::optional<ChildProcess> spawn_program(const std::vector<std::string>& argv,
                                          const SpawnOptions& options) {
  if (argv.empty() || argv[0].empty()) return std::nullopt;
  int pipe_fds[2] = {-1, -1};
  if (options.capture_output && pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;

  SpawnSetup setup;
  // A host that ignores SIGPIPE (many interpreters do) would pass that on: a listing tool whose
  // reader has gone would then keep running on write errors instead of ending.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &empty_mask);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  bool ok = true;
  // The pipe's ends are close-on-exec; dup2 makes an inheritable copy as the child's output.
  if (options.capture_output)
    ok = posix_spawn_file_actions_adddup2(&setup.actions, pipe_fds[1], 1) == 0;
  if (ok && options.quiet) {
    ok = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
         (options.capture_output ||
          posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0) == 0) &&
         posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0) == 0;
  }
  if (ok && !options.working_folder.empty())
    ok = posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_folder.c_str()) == 0;

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp reports a program that cannot be run (missing, not executable, a working
  // folder that cannot be entered) as its result, having reaped the failed child itself.
  if (ok)
    ok = posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ) == 0;
  close_fd(pipe_fds[1]);
  if (!ok) {
    close_fd(pipe_fds[0]);
    return std::nullopt;
  }
  ChildProcess child;
  child.pid = pid;
  child.pidfd = open_process_descriptor(pid);
  child.output_fd = pipe_fds[0];
  return child;
}

int kill_process_id(int pid) {
  if (pid <= 0) return ESRCH;  // 0 and negative identifiers name process groups
  return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0 ? 0 : errno;
}

bool reap_if_ended(const ChildProcess& child) {
  for (;;) {
    siginfo_t info{};
    int rc = child.pidfd >= 0
                 ? waitid(P_PIDFD, static_cast<id_t>(child.pidfd), &info, WEXITED | WNOHANG)
                 : waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG);
    if (rc == 0) return info.si_pid != 0;
    if (errno == EINTR) continue;
    // ECHILD: already reaped, by the host or by the kernel when SIGCHLD is ignored.
    return true;
  }
}

bool wait_for_output_or_end(const ChildProcess& child, bool watch_output) {
  pollfd fds[2];
  nfds_t n = 0;
  int output_slot = -1;
  if (watch_output && child.output_fd >= 0) {
    output_slot = static_cast<int>(n);
    fds[n++] = {child.output_fd, POLLIN, 0};
  }
  if (child.pidfd >= 0) fds[n++] = {child.pidfd, POLLIN, 0};
  int timeout = child.pidfd >= 0 ? -1 : kFallbackPollMs;
  int rc;
  do {
    rc = poll(fds, n, timeout);
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0 || output_slot < 0) return false;
  short ready = fds[output_slot].revents;
  return (ready & (POLLHUP | POLLERR | POLLNVAL)) && !(ready & POLLIN);
}

bool wait_for_end(const ChildProcess& child, int timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    if (reap_if_ended(child)) return true;
    if (deadline.expired()) return false;
    if (child.pidfd >= 0) {
      pollfd fd{child.pidfd, POLLIN, 0};
      poll(&fd, 1, deadline.left_ms());
    } else {
      poll(nullptr, 0, deadline.left_ms(kFallbackPollMs));
    }
  }
}

std::size_t bytes_waiting(int fd) {
  int n = 0;
  if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

long read_some(int fd, char* into, std::size_t room) {
  if (fd < 0) return -1;
  for (;;) {
    ssize_t n = read(fd, into, room);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

void close_process(ChildProcess& child) {
  close_fd(child.output_fd);
  close_fd(child.pidfd);
}

}  // namespace vondrel::platform
