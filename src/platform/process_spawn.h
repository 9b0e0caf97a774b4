// SPDX-License-Identifier: MIT
// Starting child processes and watching them: the process service under the program runner.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vondrel::platform {

struct SpawnOptions {
  std::string working_folder;   // the child changes into it; empty: the caller's folder
  bool capture_output = false;  // the child's standard output goes to a pipe of ours
  bool quiet = false;           // standard input from /dev/null, output not captured to /dev/null
};

// A started child. `pidfd` refers to exactly this process even after its identifier is reused;
// it is -1 on kernels without process descriptors, where the identifier is used instead.
struct ChildProcess {
  int pid = -1;
  int pidfd = -1;
  int output_fd = -1;  // our end of the output pipe, -1 without one
};

// Starts argv[0] (looked up on PATH when it holds no "/") with the argument vector as given,
// never through a shell. The child starts with default signal handling and an empty signal mask,
// and inherits no descriptor of ours but the pipe asked for. Nothing when it cannot be started,
// in which case nothing stays open.
std::optional<ChildProcess> spawn_program(const std::vector<std::string>& argv,
                                          const SpawnOptions& options);

// Whether the child has ended; an ended child is reaped at once, so ask this only until it says
// true. A child that someone else reaped counts as ended.
bool reap_if_ended(const ChildProcess& child);

// Blocks until the output pipe has bytes or has been closed by the child (when watch_output is
// set), or until the child ends. Returns whether the pipe was found closed with nothing in it.
bool wait_for_output_or_end(const ChildProcess& child, bool watch_output);

// Blocks until the child ends or `timeout_ms` pass; reaps it and returns true if it ended.
bool wait_for_end(const ChildProcess& child, int timeout_ms);

// Bytes that can be read from the pipe without waiting (0 on a closed or failed pipe).
std::size_t bytes_waiting(int fd);

// Reads what the pipe has, waiting for the first byte; 0 at the end of the output, -1 on failure.
long read_some(int fd, char* into, std::size_t room);

// Sends SIGKILL to the process with this identifier (any process, not only a child of ours);
// 0 when the signal was sent, else the errno (ESRCH: no such process, EPERM: not allowed).
int kill_process_id(int pid);

// Closes the descriptors of a child (not the child itself) and sets them to -1; the child is then
// watched by its identifier.
void close_process(ChildProcess& child);

}  // namespace vondrel::platform
