// SPDX-License-Identifier: MIT
// Process commands: CPU time of GetPID reading a long, slow listing against the CPU time of the
// listing tool itself, and starting programs with RunApplication against plain spawn-and-wait.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/lifecycle/lifecycle.h"
#include "vondrel.h"

// Four manually timed cases share one lazily built folder of stub programs, which tools() puts at
// the head of this process's PATH, so each case calls tools() before it measures. The GetPID pair
// reports CPU seconds, which getrusage splits between this process and its reaped children; the
// RunApplication pair reports elapsed seconds for a batch of starts. In the library's cases
// vondrel::base::unload() runs between readings, because child CPU time and zombie counts both
// depend on when children are waited for.
extern char** environ;

namespace {

constexpr int kChunks = 100;
constexpr int kLinesPerChunk = 1000;
constexpr int kRunApplicationCalls = 1000;

// A folder of fake tools first on PATH: "ps" prints 100 000 listing lines in 100 chunks with a
// pause of 10 ms after each chunk but the last, the process looked for on the last line;
// "xdg-open" ends at once.
const std::string& tools() {
  // The initializer runs once, on the first call, so later cases reuse the folder and PATH gains
  // the entry a single time.
  static const std::string dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vondrel-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    int pid = 100;
    for (int c = 0; c < kChunks; ++c) {
      // Counting from 1000 keeps every suffix four digits wide (chunk.1000 to chunk.1099), so the
      // sorted glob in the ps script yields the chunks in the order written, needle last.
      std::ofstream chunk(pattern + "/chunk." + std::to_string(1000 + c));
      for (int i = 0; i < kLinesPerChunk; ++i, ++pid) {
        bool last = c == kChunks - 1 && i == kLinesPerChunk - 1;
        chunk << "  " << (last ? 99999 : pid) << " ?        00:00:00 "
              << (last ? "needle-process" : "kworker/u8:3-events") << "\n";
      }
    }
    // The temporary stream closes the script at the end of the statement; Linux refuses to execute
    // a file still open for writing. The script skips the sleep while n is 0, so a full listing
    // sleeps 99 times and takes at least 0.99 s.
    std::ofstream(pattern + "/ps")
        << "#!/bin/sh\nn=0\nfor f in '" << pattern
        << "'/chunk.*; do\n  [ $n -gt 0 ] && sleep 0.01\n  cat \"$f\"\n  n=$((n+1))\ndone\n";
    std::ofstream(pattern + "/xdg-open") << "#!/bin/sh\nexit 0\n";
    // Files created by ofstream carry no execute permission, and starting them would fail without
    // it.
    for (const char* name : {"/ps", "/xdg-open"})
      std::filesystem::permissions(pattern + name, std::filesystem::perms::owner_all);
    setenv("PATH", (pattern + ":" + std::getenv("PATH")).c_str(), 1);
    return pattern;
  }();
  return dir;
}

// With RUSAGE_CHILDREN the kernel counts only children already waited for, and their own
// waited-for descendants, so a caller must reap the child before taking the second reading.
double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](timeval t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int zombie_children() {
  int zombies = 0;
  const std::string self = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  while (dirent* entry = proc ? readdir(proc) : nullptr) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // A program name may itself hold spaces or ')', so the fields are read after the last one: "42
    // (a) b) Z 7" leaves "Z 7", the state and then the parent.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::string state, parent;
    std::istringstream(line.substr(close + 1)) >> state >> parent;
    zombies += parent == self && state == "Z";
  }
  if (proc) closedir(proc);
  return zombies;
}

void GetPidOurs(benchmark::State& state) {
  tools();
  double wall = 0, tool_cpu = 0;
  for (auto _ : state) {
    double children0 = cpu_seconds(RUSAGE_CHILDREN);
    double cpu0 = cpu_seconds(RUSAGE_SELF), wall0 = wall_seconds();
    std::string pid = GetPID("needle-process");
    double cpu1 = cpu_seconds(RUSAGE_SELF), wall1 = wall_seconds();
    if (pid != "99999") state.SkipWithError("wrong process id");
    // Only this process's CPU time becomes the reported time; the tool's share and the elapsed
    // time go into counters.
    state.SetIterationTime(cpu1 - cpu0);
    wall += wall1 - wall0;
    vondrel::base::unload();  // reaps the listing tool, so its CPU time is counted
    tool_cpu += cpu_seconds(RUSAGE_CHILDREN) - children0;
  }
  state.counters["wall_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
  state.counters["tool_cpu_s"] = benchmark::Counter(tool_cpu, benchmark::Counter::kAvgIterations);
}

// The listing tool alone, its output read by a plain loop into a buffer.
void GetPidPeer(benchmark::State& state) {
  const std::string ps = tools() + "/ps";
  std::string buffer(1 << 16, '\0');
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(ps.c_str()), const_cast<char*>("-A"), nullptr};
    double children0 = cpu_seconds(RUSAGE_CHILDREN);
    pid_t pid = 0;
    posix_spawn(&pid, ps.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read loop below would never see end of file
    // once the tool exits.
    close(fds[1]);
    while (read(fds[0], buffer.data(), buffer.size()) > 0) {
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    state.SetIterationTime(cpu_seconds(RUSAGE_CHILDREN) - children0);
  }
}

void RunApplicationOurs(benchmark::State& state) {
  tools();
  int zombies_after_calls = 0, zombies_after_unload = 0;
  for (auto _ : state) {
    double wall0 = wall_seconds();
    for (int i = 0; i < kRunApplicationCalls; ++i) RunApplication("/tmp/document.txt");
    state.SetIterationTime(wall_seconds() - wall0);
    // Counted once before and once after unload(), to show which children the calls left unreaped;
    // the time is already set, so the walk through /proc is not in it.
    zombies_after_calls = zombie_children();
    vondrel::base::unload();
    zombies_after_unload = zombie_children();
  }
  state.counters["zombies_after_calls"] = zombies_after_calls;
  state.counters["zombies_after_unload"] = zombies_after_unload;
}

void RunApplicationPeer(benchmark::State& state) {
  const std::string opener = tools() + "/xdg-open";
  char* argv[] = {const_cast<char*>(opener.c_str()), const_cast<char*>("/tmp/document.txt"),
                  nullptr};
  for (auto _ : state) {
    double wall0 = wall_seconds();
    for (int i = 0; i < kRunApplicationCalls; ++i) {
      pid_t pid = 0;
      posix_spawn(&pid, opener.c_str(), nullptr, nullptr, argv, environ);
      // Each child is reaped before the next starts, so the starts run strictly one after another.
      waitpid(pid, nullptr, 0);
    }
    state.SetIterationTime(wall_seconds() - wall0);
  }
}

}  // namespace

BENCHMARK(GetPidOurs)
    ->Name("GetPIDLastLineCpu/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(GetPidPeer)
    ->Name("GetPIDLastLineCpu/peer")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RunApplicationOurs)
    ->Name("RunApplication1000/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RunApplicationPeer)
    ->Name("RunApplication1000/peer")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
