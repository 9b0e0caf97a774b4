// SPDX-License-Identifier: MIT
// Shared pieces of the clipboard and screen tests: the built library loaded the way a host loads
// it, child programs run with input and captured output, and waiting for the X server to settle.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace vondrel::test {

// A file of a process under /proc; empty when the process ended before or while it was read,
// which makes the read fail rather than end.
inline std::string process_file(const std::filesystem::path& path) {
  try {
    return read_file(path);
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

// How many of the named owner programs run with the environment entry `variable` (such as an
// X server's environment_mark()). A program that ends while it is looked at is not counted.
inline int owner_programs_with(const std::string& program, const std::string& variable) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (error || exe.filename() != program) continue;
    if (process_file(entry.path() / "environ").find(variable + '\0') != std::string::npos) ++count;
  }
  return count;
}

// The five clipboard and screen exports of a loaded copy of the library, its failure reason and
// the length of its text result.
struct DesktopExports {
  void* handle = nullptr;
  int32_t (*ClearClip)() = nullptr;
  const char* (*GetClipText)() = nullptr;
  int32_t (*SendClipText)(const char*) = nullptr;
  int32_t (*ScreenShot)(const char*) = nullptr;
  const char* (*GetDeskTopDepth)() = nullptr;
  const char* (*GetLastErrorText)() = nullptr;
  std::size_t (*vondrel_result_length)() = nullptr;

  explicit DesktopExports(const char* path = VONDREL_LIBRARY) {
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    ClearClip = reinterpret_cast<int32_t (*)()>(dlsym(handle, "ClearClip"));
    GetClipText = reinterpret_cast<const char* (*)()>(dlsym(handle, "GetClipText"));
    SendClipText = reinterpret_cast<int32_t (*)(const char*)>(dlsym(handle, "SendClipText"));
    ScreenShot = reinterpret_cast<int32_t (*)(const char*)>(dlsym(handle, "ScreenShot"));
    GetDeskTopDepth = reinterpret_cast<const char* (*)()>(dlsym(handle, "GetDeskTopDepth"));
    GetLastErrorText = reinterpret_cast<const char* (*)()>(dlsym(handle, "GetLastErrorText"));
    vondrel_result_length =
        reinterpret_cast<std::size_t (*)()>(dlsym(handle, "vondrel_result_length"));
  }
  // GetClipText's whole result, zero bytes included.
  std::string clip_text() const {
    const char* text = GetClipText();
    return std::string(text, vondrel_result_length());
  }
  bool ok() const {
    return ClearClip && GetClipText && SendClipText && ScreenShot && GetDeskTopDepth &&
           GetLastErrorText && vondrel_result_length;
  }
};

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not end normally
  std::string out;
};

// Runs a program (found on PATH, no shell) with `input` on its standard input; standard error
// is dropped. Kills it after `timeout`.
inline RunResult run(const std::vector<std::string>& args, const std::string& input = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  RunResult result;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    return result;
  }
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  if (input.empty()) close(in[1]), in[1] = -1;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  signal(SIGPIPE, SIG_IGN);
  // Output is read until the program closes it; a program that forks into the background (as
  // xclip -i does) hands its end on, so the wait ends with the first process instead.
  bool exited = false;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    poll(fds, in[1] >= 0 ? 2 : 1, 50);
    if (fds[0].revents) {
      char buffer[65536];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) result.out.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) break;
    }
    if (in[1] >= 0 && fds[1].revents) {
      ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == input.size()) close(in[1]), in[1] = -1;
    }
    if (!exited && in[1] < 0 && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (exited && !(fds[0].revents & POLLIN)) break;
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  // A program that has closed its output may not have ended yet: it is given until the deadline.
  while (!exited && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      exited = true;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(3)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Runs `body` in a child process and waits for it to end: what the child leaves behind is what
// outlives the process that made it.
inline int in_child_process(const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vondrel::test
