// Putting text on the CLIPBOARD selection and taking it away.
//
// An X selection lives only as long as the client that owns it answers requests, so the text is
// handed to a small owner program of ours (clipboard_owner.cpp), which keeps serving it after
// this process has ended. The program is started directly (no shell), reads the text (its
// length first) from a pipe on its standard input, and writes one byte on its standard output
// once it owns the selection.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

#include "desktop/x11/x11_connection.h"
#include "desktop/x11/x11_module.h"

extern char** environ;

namespace vondrel::desktop::x11 {

namespace {

std::string owner_program_path() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&offer_clipboard), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  path.resize(slash + 1);
  return path + kClipboardOwnerProgram;
}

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

}  // namespace

const char* offer_clipboard(const char* utf8, std::size_t size) {
  std::string program = owner_program_path();
  if (program.empty() || ::access(program.c_str(), X_OK) != 0)
    return "the clipboard owner program is missing";
  constexpr const char* kNoPipe = "no pipe to the clipboard owner program";
  int text_pipe[2], status_pipe[2];
  if (!make_pipe(text_pipe)) return kNoPipe;
  Fd text_read(text_pipe[0]), text_write(text_pipe[1]);
  if (!make_pipe(status_pipe)) return kNoPipe;
  Fd status_read(status_pipe[0]), status_write(status_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, text_read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, status_write.get(), 1);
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
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  text_read.reset();
  status_write.reset();
  if (spawned != 0) return "the clipboard owner program could not be started";
  // The program forks the process that stays and ends its first one at once, so the host is
  // left with no child of ours to reap.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }

  auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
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

void clear_clipboard() {
  Connection x;
  if (!x.ok()) return;
  Display* d = x.display();
  XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), None, CurrentTime);
  XSync(d, False);
}

}  // namespace vondrel::desktop::x11
