// SPDX-License-Identifier: MIT
#include "desktop/owner_handoff/owner_handoff.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>

extern char** environ;

namespace vondrel::desktop {

namespace {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The pipe ends move above the standard descriptors, so that none of them is one of the
// descriptors the program's 0, 1 and 2 are made from.
bool make_pipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (ends[i] > 2) continue;
    int moved = ::fcntl(ends[i], F_DUPFD_CLOEXEC, 3);
    ::close(ends[i]);
    ends[i] = moved;
  }
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  for (int i = 0; i < 2; ++i)
    if (ends[i] >= 0) ::close(ends[i]);
  return false;
}

int milliseconds_left(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Writes all of `data` to a non-blocking pipe before `deadline`. A reader that has gone away
// raises SIGPIPE, which is blocked on this thread meanwhile and taken back afterwards, so the
// host never sees it.
bool write_to_pipe(int fd, const char* data, std::size_t size, Clock::time_point deadline) {
  sigset_t pipe_signal, old_mask;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  bool already_pending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
  bool ok = true, broke = false;
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd writable{fd, POLLOUT, 0};
      int left = milliseconds_left(deadline);
      if (left > 0 && ::poll(&writable, 1, left) >= 0) continue;
    }
    broke = n < 0 && errno == EPIPE;
    ok = false;
    break;
  }
  if (broke && !already_pending) {
    timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return ok;
}

// Waits before `deadline` for the owner program's byte; false when it closed its end without.
bool wait_for_confirmation(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd readable{fd, POLLIN, 0};
    int left = milliseconds_left(deadline);
    if (left == 0) return false;
    int ready = ::poll(&readable, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char byte;
    ssize_t n = ::read(fd, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n == 1;
  }
}

bool read_exactly(int fd, char* into, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, into, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void point_at_null_device(int fd) {
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0 && null != fd) {
    ::dup2(null, fd);
    ::close(null);
  }
}

}  // namespace

pid_t start_helper(const std::string& program, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // descriptors the host left inheritable
  // The program starts with default signal handling and no blocked signals, whatever the host
  // set up for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned == 0 ? pid : -1;
}

std::string program_beside(const void* address, const char* program) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  path.resize(slash + 1);
  return path + program;
}

const char* hand_text_to_owner(const std::string& program, const char* utf8, std::size_t size,
                               int timeout_ms) {
  if (program.empty() || ::access(program.c_str(), X_OK) != 0)
    return "the clipboard owner program is missing";
  constexpr const char* kNoPipe = "no pipe to the clipboard owner program";
  int text_pipe[2], status_pipe[2];
  if (!make_pipe(text_pipe)) return kNoPipe;
  Fd text_read(text_pipe[0]), text_write(text_pipe[1]);
  if (!make_pipe(status_pipe)) return kNoPipe;
  Fd status_read(status_pipe[0]), status_write(status_pipe[1]);

  pid_t pid = start_helper(program, text_read.get(), status_write.get());
  text_read.reset();
  status_write.reset();
  if (pid < 0) return "the clipboard owner program could not be started";
  // The program forks the process that stays and ends its first one at once, so the host is
  // left with no child of ours to reap.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }

  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  ::fcntl(text_write.get(), F_SETFL, O_NONBLOCK);
  // The length goes first, so that the program can tell a text cut short from a whole one.
  char header[8];
  for (int i = 0; i < 8; ++i) header[i] = static_cast<char>(static_cast<uint64_t>(size) >> (8 * i));
  bool sent = write_to_pipe(text_write.get(), header, sizeof header, deadline) &&
              write_to_pipe(text_write.get(), utf8, size, deadline);
  text_write.reset();
  if (!sent || !wait_for_confirmation(status_read.get(), deadline))
    return "the clipboard owner program could not take the clipboard";
  return nullptr;
}

bool leave_caller() {
  pid_t stays = ::fork();
  if (stays < 0) return false;
  if (stays > 0) _exit(0);
  ::setsid();
  if (::chdir("/") != 0) return false;
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}

bool read_handed_text(std::string& text) {
  unsigned char header[8];
  if (!read_exactly(0, reinterpret_cast<char*>(header), sizeof header)) return false;
  uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = size << 8 | header[i];
  if (size > (uint64_t{1} << 40)) return false;
  text.resize(static_cast<std::size_t>(size));
  if (!read_exactly(0, text.data(), text.size())) return false;
  point_at_null_device(0);
  return true;
}

void confirm_taken() {
  while (::write(1, "1", 1) < 0 && errno == EINTR) {
  }
  point_at_null_device(1);
}

}  // namespace vondrel::desktop
