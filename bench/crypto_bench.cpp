// SPDX-License-Identifier: MIT
// Digest and checksum throughput of the exports against the libraries' own calls on the same
// bytes: MD5 and SHA-1 against OpenSSL's EVP digest, the file CRC-32 against reading in 1 MiB
// blocks with libdeflate's CRC-32 of each block, and against reading alone; the file CRC-32 with
// a progress function set against the same call without one.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using TextFunction = const char* (*)(const char*);

void* library() {
  static void* lib = dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return lib;
}

TextFunction exported(const char* name) {
  return reinterpret_cast<TextFunction>(dlsym(library(), name));
}

// A text of n bytes without a zero byte, kept for the whole run.
const std::string& text_of(std::size_t n) {
  static std::string texts[2];
  std::string& t = texts[n > (1 << 20) ? 1 : 0];
  if (t.size() != n) {
    t.resize(n);
    uint32_t x = 12345;
    for (char& c : t) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(1 + (x >> 16) % 255);
    }
  }
  return t;
}

constexpr std::size_t k16KiB = 16 * 1024;
constexpr std::size_t k100MB = 100 * 1000 * 1000;

void digest_ours(benchmark::State& state, const char* name) {
  const TextFunction digest = exported(name);
  const std::string& text = text_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(digest(text.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void digest_peer(benchmark::State& state, const EVP_MD* kind) {
  const std::string& text = text_of(static_cast<std::size_t>(state.range(0)));
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    EVP_Digest(text.data(), text.size(), md, &size, kind, nullptr);
    benchmark::DoNotOptimize(md);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void MD5_ours(benchmark::State& state) { digest_ours(state, "MD5"); }
void MD5_peer(benchmark::State& state) { digest_peer(state, EVP_md5()); }
void SHA1_ours(benchmark::State& state) { digest_ours(state, "SHA1Print"); }
void SHA1_peer(benchmark::State& state) { digest_peer(state, EVP_sha1()); }

constexpr std::size_t kFileSize = std::size_t{1} << 30;

// A 1 GiB file of varied bytes, written once (and so in the page cache) and removed at exit.
// The name is never destroyed: a function given to atexit while a static is being made runs after
// that static's destructor, so a name kept by value would be gone when the removal reads it, and
// every run would leave its file behind.
const std::string& big_file() {
  static const std::string& path = *new std::string([] {
    std::string p = "/tmp/vondrel-crc-bench-" + std::to_string(::getpid());
    FILE* f = std::fopen(p.c_str(), "wb");
    std::vector<char> block(1 << 20);
    uint32_t x = 1;
    for (std::size_t i = 0; i < kFileSize / block.size(); ++i) {
      for (char& c : block) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
      std::fwrite(block.data(), 1, block.size(), f);
    }
    std::fclose(f);
    std::atexit([] { std::remove(big_file().c_str()); });
    return p;
  }());
  return path;
}

template <class Fold>
uint32_t read_in_blocks(const std::string& path, Fold fold) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::unique_ptr<char[]> block(new char[1 << 20]);
  uint32_t crc = 0;
  for (ssize_t got; (got = ::read(fd, block.get(), 1 << 20)) > 0;)
    crc = fold(crc, block.get(), got);
  ::close(fd);
  return crc;
}

void CRC32File_ours(benchmark::State& state) {
  const TextFunction crc = exported("CRC32FileName");
  const std::string& path = big_file();
  for (auto _ : state) benchmark::DoNotOptimize(crc(path.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void CRC32File_peer(benchmark::State& state) {
  const std::string& path = big_file();
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_in_blocks(path, [](uint32_t crc, const char* p, std::size_t n) {
      return libdeflate_crc32(crc, p, n);
    }));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// The same file checksummed with zlib, for the choice of library.
void CRC32FileZlib_ours(benchmark::State& state) { CRC32File_ours(state); }
void CRC32FileZlib_peer(benchmark::State& state) {
  const std::string& path = big_file();
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_in_blocks(path, [](uint32_t crc, const char* p, std::size_t n) {
      return static_cast<uint32_t>(
          crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
    }));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// Against reading the file alone: the limit that checksumming alongside the reading could reach.
void CRC32FileVsPlainRead_ours(benchmark::State& state) { CRC32File_ours(state); }
void CRC32FileVsPlainRead_peer(benchmark::State& state) {
  const std::string& path = big_file();
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_in_blocks(path, [](uint32_t crc, const char* p, std::size_t) {
      return crc + static_cast<uint8_t>(p[0]);
    }));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// With a progress function that counts its calls, against the same call without one: what
// reporting costs the work it reports.
int count_call(void* context, int64_t, int64_t) {
  ++*static_cast<int64_t*>(context);
  return 0;
}

void CRC32FileProgress_ours(benchmark::State& state) {
  using SetProgress = void (*)(int (*)(void*, int64_t, int64_t), void*);
  auto set_progress = reinterpret_cast<SetProgress>(dlsym(library(), "vondrel_set_progress"));
  int64_t calls = 0;
  set_progress(count_call, &calls);
  CRC32File_ours(state);
  set_progress(nullptr, nullptr);
  state.counters["calls"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
void CRC32FileProgress_peer(benchmark::State& state) { CRC32File_ours(state); }

}  // namespace

BENCHMARK(MD5_ours)->Name("MD5/ours")->Arg(k16KiB)->Arg(k100MB);
BENCHMARK(MD5_peer)->Name("MD5/peer")->Arg(k16KiB)->Arg(k100MB);
BENCHMARK(SHA1_ours)->Name("SHA1Print/ours")->Arg(k16KiB)->Arg(k100MB);
BENCHMARK(SHA1_peer)->Name("SHA1Print/peer")->Arg(k16KiB)->Arg(k100MB);
BENCHMARK(CRC32File_ours)
    ->Name("CRC32FileName1GiB/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CRC32File_peer)
    ->Name("CRC32FileName1GiB/peer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CRC32FileZlib_ours)
    ->Name("CRC32FileName1GiBZlibPeer/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CRC32FileZlib_peer)
    ->Name("CRC32FileName1GiBZlibPeer/peer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CRC32FileVsPlainRead_ours)
    ->Name("CRC32FileName1GiBPlainRead/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CRC32FileVsPlainRead_peer)
    ->Name("CRC32FileName1GiBPlainRead/peer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CRC32FileProgress_ours)
    ->Name("CRC32FileName1GiBWithProgress/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CRC32FileProgress_peer)
    ->Name("CRC32FileName1GiBWithProgress/peer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
