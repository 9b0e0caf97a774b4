// SPDX-License-Identifier: MIT
// Packed files against Info-ZIP's zip.
//
//   archive_bench [benchmark flags]   files of 10 KiB added one AddPackedFile call each, against
//                                     one zip -q run that packs them all
//   archive_bench --make-text <path> <MiB>
//                                     writes text with varied lines (for bench/archive.bench)
//   archive_bench --add <source> <archive>
//                                     one AddPackedFile into a new archive; prints the seconds
//   archive_bench --add-after <large> <small> <archive>
//                                     adds the large file, then prints the median seconds of
//                                     five additions of the small one
//   archive_bench --peak <source> <archive>
//                                     one AddPackedFile; prints the peak resident memory above
//                                     what the process held before it, in KiB
//
// The small files live in a folder of their own under /tmp, removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vondrel.h"

namespace {

std::string g_folder;

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// Text with varied lines, which deflate shrinks to about a third, as log files and sources do.
void write_text(std::FILE* f, std::size_t size, unsigned seed) {
  static const char* const words[] = {"alpha", "beta",  "gamma", "delta", "request", "reply",
                                      "error", "value", "count", "time",  "file",    "user"};
  std::string line;
  unsigned x = seed;
  for (std::size_t written = 0; written < size;) {
    line.clear();
    x = x * 1103515245 + 12345;
    line += std::to_string(written) + " ";
    for (int w = 0; w < 4 + static_cast<int>((x >> 16) % 6); ++w) {
      x = x * 1103515245 + 12345;
      line += words[(x >> 16) % 12];
      line += w % 2 ? " = " : " ";
      if ((x >> 8) % 3 == 0) line += std::to_string((x >> 4) % 10007);
    }
    line += "\n";
    std::size_t n = std::min(line.size(), size - written);
    std::fwrite(line.data(), 1, n, f);
    written += n;
  }
}

// Built with snprintf: GCC 12 reports a false -Wrestrict for "f" + std::to_string(i).
std::string small_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "f%d.txt", i);
  return name;
}

std::string small_files(int count) {
  std::string folder = g_folder + "/small" + std::to_string(count);
  if (std::filesystem::exists(folder)) return folder;
  std::filesystem::create_directory(folder);
  for (int i = 0; i < count; ++i) {
    std::FILE* f = std::fopen((folder + "/" + small_name(i)).c_str(), "wb");
    write_text(f, 10 * 1024, static_cast<unsigned>(i));
    std::fclose(f);
  }
  return folder;
}

void AddEach_ours(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  std::string folder = small_files(count), archive = g_folder + "/ours.zip";
  for (auto _ : state) {
    MakePackedFile(archive.c_str(), 0);
    for (int i = 0; i < count; ++i) {
      std::string name = small_name(i);
      AddPackedFile((folder + "/" + name).c_str(), name.c_str(), 0);
    }
    ClosePackedFile(0);
  }
}

void AddEach_peer(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  std::string folder = small_files(count), archive = g_folder + "/peer.zip";
  std::string command =
      "cd '" + folder + "' && rm -f '" + archive + "' && zip -q '" + archive + "' *.txt";
  for (auto _ : state) run(command);
}

double seconds_of(const char* source, const char* archive) {
  auto start = std::chrono::steady_clock::now();
  if (AddPackedFile(source, archive, 0) != 0) std::fprintf(stderr, "%s\n", GetLastErrorText());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long resident_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

}  // namespace

BENCHMARK(AddEach_ours)
    ->Name("AddPackedFileEach10KiB/ours")
    ->Arg(1000)
    ->Arg(10000)
    ->UseRealTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AddEach_peer)
    ->Name("AddPackedFileEach10KiB/peer")
    ->Arg(1000)
    ->Arg(10000)
    ->UseRealTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--make-text" && argc == 4) {
    std::FILE* f = std::fopen(argv[2], "wb");
    write_text(f, static_cast<std::size_t>(std::atol(argv[3])) << 20, 1);
    return std::fclose(f) == 0 ? 0 : 1;
  }
  if (mode == "--add" && argc == 4) {
    MakePackedFile(argv[3], 0);
    std::printf("%.6f\n", seconds_of(argv[2], "large.txt"));
    return ClosePackedFile(0) == 0 ? 0 : 1;
  }
  if (mode == "--add-after" && argc == 5) {
    MakePackedFile(argv[4], 0);
    seconds_of(argv[2], "large.txt");
    // The median of five additions, so that one stall of a loaded machine does not decide it.
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) times.push_back(seconds_of(argv[3], small_name(i).c_str()));
    std::sort(times.begin(), times.end());
    std::printf("%.6f\n", times[2]);
    return ClosePackedFile(0) == 0 ? 0 : 1;
  }
  if (mode == "--peak" && argc == 4) {
    // The library loaded and one call made, so that what is measured is the addition alone.
    MakePackedFile(argv[3], 0);
    long idle = resident_kib("VmRSS:");
    seconds_of(argv[2], "large.txt");
    std::printf("%ld\n", resident_kib("VmHWM:") - idle);
    return ClosePackedFile(0) == 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  char name[] = "/tmp/vondrel-archive-bench-XXXXXX";
  g_folder = mkdtemp(name);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_folder);
  return 0;
}
