// SPDX-License-Identifier: MIT
// A temporary folder of fake command-line tools (small shell scripts), put first on PATH for the
// length of a test, and helpers to watch what the tools and our child processes did.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace vondrel::test {

class FakeTools : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    dir_ = folder_.path();
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    setenv("PATH", (dir_.string() + ":" + saved_path_.value_or("/usr/bin:/bin")).c_str(), 1);
  }
  void TearDown() override {
    if (saved_path_) setenv("PATH", saved_path_->c_str(), 1);
  }

  // Writes an executable script named `name` whose body runs under /bin/sh with $DIR set to the
  // tools folder.
  void tool(const std::string& name, const std::string& body) {
    auto path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\nDIR='" << dir_.string() << "'\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // A tool that records its arguments, one per line, in the file <name>.args once it has run.
  void recording_tool(const std::string& name) {
    tool(name, "printf '%s\\n' \"$@\" > \"$DIR/" + name + ".tmp\"; mv \"$DIR/" + name +
                   ".tmp\" \"$DIR/" + name + ".args\"");
  }
  // The arguments recorded by recording_tool, waiting up to a few seconds for the tool to run.
  std::optional<std::string> recorded_args(const std::string& name, int wait_ms = 5000) {
    auto path = dir_ / (name + ".args");
    for (int waited = 0; !std::filesystem::exists(path); waited += 5) {
      if (waited >= wait_ms) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    std::filesystem::remove(path);
    return text.str();
  }
  // Only the fake tools are found on PATH.
  void fake_tools_only() { setenv("PATH", dir_.string().c_str(), 1); }

  TempFolder folder_;
  std::filesystem::path dir_;
  std::optional<std::string> saved_path_;
};

// The states ("R", "S", "Z", ...) of this process's children, read from /proc.
inline std::string child_states() {
  std::string states;
  DIR* proc = opendir("/proc");
  if (!proc) return states;
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so read after the last
    // ")".
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == self) states += state;
  }
  closedir(proc);
  return states;
}

inline int count_of(const std::string& states, char state) {
  int n = 0;
  for (char c : states) n += c == state;
  return n;
}

// Waits until every child of this process has ended (is a zombie or gone); false on time-out.
inline bool children_ended(int wait_ms = 5000) {
  for (int waited = 0;; waited += 5) {
    std::string states = child_states();
    if (count_of(states, 'Z') == static_cast<int>(states.size())) return true;
    if (waited >= wait_ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace vondrel::test
