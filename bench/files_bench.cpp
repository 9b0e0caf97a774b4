// SPDX-License-Identifier: MIT
// Whole-file reads, separator counts and copies against the plain system calls and the
// command-line tools that do the same work, on a 1 GiB text file in the page cache (packed-file
// additions are measured in archive_bench).
//
//   files_bench [benchmark flags]        the timed cases
//   files_bench --peak <LoadFile|CountLines1|CountLines2>
//                                        one call on a fresh 1 GiB file, then a JSON line with
//                                        the process's peak resident memory
//                                        (bench/files_memory.bench)
//
// The files live in a folder of their own under /tmp and are removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "abi/call.h"
#include "vondrel.h"

namespace {

constexpr std::size_t kFileSize = std::size_t{1} << 30;

std::string g_folder;
std::string g_text;  // the 1 GiB text file

// Lines of 20 to 100 bytes ending in CR LF, the kind of text CountLines is meant for.
void make_text_file(const std::string& path) {
  std::string chunk;
  unsigned seed = 12345;
  while (chunk.size() < (1 << 20)) {
    seed = seed * 1103515245 + 12345;
    std::size_t length = 18 + (seed >> 16) % 81;
    for (std::size_t i = 0; i < length; ++i)
      chunk.push_back(static_cast<char>('a' + (seed >> (i % 16)) % 26));
    chunk += "\r\n";
  }
  chunk.resize(1 << 20);
  chunk[chunk.size() - 2] = '\r';
  chunk[chunk.size() - 1] = '\n';
  FILE* f = std::fopen(path.c_str(), "wb");
  for (std::size_t written = 0; written < kFileSize; written += chunk.size())
    std::fwrite(chunk.data(), 1, chunk.size(), f);
  std::fclose(f);
}

void make_folder() {
  char name[] = "/tmp/vondrel-files-bench-XXXXXX";
  g_folder = mkdtemp(name);
  g_text = g_folder + "/text.txt";
  make_text_file(g_text);
}

void remove_folder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

// Reads the whole file into the buffer the way a careful C program would.
void read_whole(const std::string& path, char* buffer, std::size_t size) {
  int fd = open(path.c_str(), O_RDONLY);
  for (std::size_t done = 0; done < size;) {
    ssize_t n = read(fd, buffer + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

int run(const std::string& command) { return std::system(command.c_str()); }

void LoadFileFirst_ours(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    vondrel::abi::result_area().release();  // the area has never held a result this large
    state.ResumeTiming();
    benchmark::DoNotOptimize(LoadFile(g_text.c_str()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void LoadFileFirst_peer(benchmark::State& state) {
  for (auto _ : state) {
    char* buffer = static_cast<char*>(std::malloc(kFileSize + 1));
    read_whole(g_text, buffer, kFileSize);
    benchmark::DoNotOptimize(buffer);
    state.PauseTiming();
    std::free(buffer);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void LoadFileRepeated_ours(benchmark::State& state) {
  LoadFile(g_text.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(LoadFile(g_text.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void LoadFileRepeated_peer(benchmark::State& state) {
  std::unique_ptr<char[]> buffer(new char[kFileSize + 1]);
  std::memset(buffer.get(), 1, kFileSize + 1);
  for (auto _ : state) {
    read_whole(g_text, buffer.get(), kFileSize);
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void count_lines(benchmark::State& state, const char* separator) {
  for (auto _ : state) benchmark::DoNotOptimize(CountLines(g_text.c_str(), separator));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void CountLines1_ours(benchmark::State& state) { count_lines(state, "\n"); }
void CountLines2_ours(benchmark::State& state) { count_lines(state, "\r\n"); }

void CountLines_peer(benchmark::State& state) {
  std::string command = "wc -l < '" + g_text + "' > /dev/null";
  for (auto _ : state) run(command);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Each copy leaves 1 GiB of dirty pages; written back before the next copy (untimed), so no copy
// is slowed by the write-back of an earlier one.
void settle(benchmark::State& state) {
  state.PauseTiming();
  sync();
  state.ResumeTiming();
}

void Movefile_ours(benchmark::State& state) {
  std::string target = g_folder + "/copy.txt";
  for (auto _ : state) {
    settle(state);
    benchmark::DoNotOptimize(Movefile(g_text.c_str(), target.c_str()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
  std::remove(target.c_str());
}

void Movefile_peer(benchmark::State& state) {
  std::string target = g_folder + "/copy.txt";
  // Movefile's copy is on the disk when it returns (flushed, then its folder): the peer flushes
  // the same, as sync does with files named.
  std::string command =
      "cp '" + g_text + "' '" + target + "' && sync '" + target + "' '" + g_folder + "'";
  for (auto _ : state) {
    settle(state);
    run(command);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
  std::remove(target.c_str());
}

}  // namespace

BENCHMARK(LoadFileFirst_ours)->Name("LoadFileFirst/ours")->UseRealTime()->Iterations(5);
BENCHMARK(LoadFileFirst_peer)->Name("LoadFileFirst/peer")->UseRealTime()->Iterations(5);
BENCHMARK(LoadFileRepeated_ours)->Name("LoadFileRepeated/ours")->UseRealTime();
BENCHMARK(LoadFileRepeated_peer)->Name("LoadFileRepeated/peer")->UseRealTime();
BENCHMARK(CountLines1_ours)->Name("CountLines1/ours")->UseRealTime();
BENCHMARK(CountLines_peer)->Name("CountLines1/peer")->UseRealTime();
BENCHMARK(CountLines2_ours)->Name("CountLines2/ours")->UseRealTime();
BENCHMARK(CountLines_peer)->Name("CountLines2/peer")->UseRealTime();
BENCHMARK(Movefile_ours)->Name("Movefile/ours")->UseRealTime()->Iterations(3);
BENCHMARK(Movefile_peer)->Name("Movefile/peer")->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) {
    make_folder();
    std::string which = argv[2];
    if (which == "LoadFile") benchmark::DoNotOptimize(LoadFile(g_text.c_str()));
    if (which == "CountLines1") benchmark::DoNotOptimize(CountLines(g_text.c_str(), "\n"));
    if (which == "CountLines2") benchmark::DoNotOptimize(CountLines(g_text.c_str(), "\r\n"));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    remove_folder();
    std::printf("%ld\n", usage.ru_maxrss);  // KiB
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  make_folder();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove_folder();
  return 0;
}
