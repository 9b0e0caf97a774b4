// SPDX-License-Identifier: MIT
// KWin's image of the workspace, through the helper program that KWin allows to take it (see
// kde_screenshot_helper.cpp for what it writes).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "desktop/owner_handoff/owner_handoff.h"
#include "desktop/session_bus/session_bus.h"

namespace vondrel::desktop::session_bus {

namespace {

using Clock = std::chrono::steady_clock;

// The helper's whole run: KWin renders the workspace and hands it over.
constexpr auto kHelperTimeout = std::chrono::seconds(15);

// Reads what the helper writes before `deadline`, stopping once `size` bytes have come or it
// closes its end. False on a timeout.
bool read_until(int fd, char* into, std::size_t size, std::size_t& got, Clock::time_point deadline,
                bool stop_at_newline) {
  // The remaining time is worked out afresh each round, so signals and small reads do not extend
  // the deadline. Once it has passed, the wait is clamped to 0, because a negative timeout would
  // make poll wait forever.
  while (got < size) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{fd, POLLIN, 0};
    int ready = ::poll(&readable, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // The answer line is read byte by byte, so that no pixel is swallowed with it: after "image 2
    // 1\n" the next read starts at the first pixel.
    ssize_t n = ::read(fd, into + got, stop_at_newline ? 1 : size - got);
    if (n < 0 && errno == EINTR) continue;
    // The end of the stream also returns true, so callers must compare `got` with what they
    // expected.
    if (n <= 0) return true;
    got += static_cast<std::size_t>(n);
    if (stop_at_newline && into[got - 1] == '\n') return true;
  }
  return true;
}

// Reads the helper's answer into the capture image.
int32_t read_helper_answer(int fd, const ImageTarget* target, std::string& why) {
  // One deadline covers the answer line and all the rows together.
  auto deadline = Clock::now() + kHelperTimeout;
  char line[512];
  std::size_t got = 0;
  if (!read_until(fd, line, sizeof line - 1, got, deadline, true) || got == 0 ||
      line[got - 1] != '\n') {
    why = std::string(kKdeScreenshotProgram) + " did not answer";
    return kBackendFailed;
  }
  line[got - 1] = '\0';
  std::string answer = line;
  // Only a match at position 0 counts, and the rest of the line becomes the reason: "failed no
  // pipe for the image" gives "no pipe for the image".
  for (auto [word, outcome] :
       {std::pair{"unavailable ", kBackendUnavailable}, std::pair{"failed ", kBackendFailed}})
    if (answer.rfind(word, 0) == 0) {
      why = answer.substr(std::string(word).size());
      return outcome;
    }
  // The size is checked before it is used to make the image.
  int width = 0, height = 0;
  if (std::sscanf(line, "image %d %d", &width, &height) != 2 || width <= 0 || height <= 0 ||
      width > kLargestImageSide || height > kLargestImageSide) {
    why = std::string(kKdeScreenshotProgram) + " answered what is not an image";
    return kBackendFailed;
  }
  std::size_t stride = 0;
  unsigned char* rows = target->make(target->context, width, height, &stride);
  if (!rows) {
    why = "out of memory";
    return kBackendFailed;
  }
  // The helper sends the top row first; the image keeps the bottom row first.
  std::size_t row_size = static_cast<std::size_t>(width) * 3;
  // Row 0 of 3 goes to the place of row 2. Only width * 3 bytes arrive per row, so at width 5 a
  // padded stride of 16 leaves one byte untouched.
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<char*>(rows + static_cast<std::size_t>(height - 1 - y) * stride);
    std::size_t row_got = 0;
    if (!read_until(fd, row, row_size, row_got, deadline, false) || row_got != row_size) {
      why = std::string(kKdeScreenshotProgram) + "'s image ended early";
      return kBackendFailed;
    }
  }
  return kBackendDone;
}

}  // namespace

// Without a bus or without KWin's name on it the outcome is unavailable; from the helper check on,
// trouble on this side is a failure. The inner block drops the bus connection before the helper
// starts.
int32_t capture_with_kwin(const ImageTarget* target, std::string& why) {
  {
    Held<void, release_object> bus{connect_session_bus(why)};
    if (!bus.p) return kBackendUnavailable;
    if (!name_has_owner(static_cast<GDBusConnection*>(bus.p), kKWinScreenshotInterface)) {
      why = std::string("the session bus has no ") + kKWinScreenshotInterface;
      return kBackendUnavailable;
    }
  }
  std::string program =
      program_beside(reinterpret_cast<const void*>(&capture_with_kwin), kKdeScreenshotProgram);
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
    why = std::string("the helper program ") + kKdeScreenshotProgram + " is missing";
    return kBackendFailed;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    why = "no pipe for the helper program";
    return kBackendFailed;
  }
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // If the host has closed its standard streams, new descriptors can get the numbers 0 to 2, which
  // the child needs for its own streams; the helper is not started then.
  pid_t pid = null > 2 && ends[1] > 2 ? start_helper(program, null, ends[1]) : -1;
  // The write end must be closed here before reading, or the pipe would never report its end when
  // the helper exits.
  if (null >= 0) ::close(null);
  ::close(ends[1]);
  int32_t outcome = kBackendFailed;
  if (pid < 0)
    why = std::string("the helper program ") + kKdeScreenshotProgram + " could not be started";
  else
    outcome = read_helper_answer(ends[0], target, why);
  ::close(ends[0]);
  // After a failure the helper may still be running, so it is told to stop before the wait.
  // waitpid then reaps it, leaving no zombie in the host process.
  if (pid > 0) {
    if (outcome != kBackendDone) ::kill(pid, SIGTERM);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return outcome;
}

}  // namespace vondrel::desktop::session_bus
