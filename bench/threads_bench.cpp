// SPDX-License-Identifier: MIT
// Calls of pure exports from 1, 2, 4 and 8 threads at once, through the shared library as a host
// makes them, against the same work done directly on as many threads (OpenSSL's MD5; glibc's
// memmem for CountStr). The per-thread figures are calls per second summed over the threads; the
// speed-up over one thread is their ratio to the 1-thread figure. A ratio to the peer that stays
// level as threads are added means the library adds no serialisation of its own.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <openssl/evp.h>
#include <string.h>  // memmem

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kDigestText = 16 * 1024;
constexpr std::size_t kSearchText = 10'000'000;

void* library() {
  static void* lib = dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return lib;
}

std::string random_text(std::size_t n, unsigned seed) {
  std::string s(n, ' ');
  std::mt19937_64 rng(seed);
  for (char& c : s) c = static_cast<char>('a' + rng() % 26);
  return s;
}

// One 16 KiB text per thread, so that no two threads digest the same bytes.
const std::string& digest_text(int thread) {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> v;
    for (unsigned t = 0; t < 8; ++t) v.push_back(random_text(kDigestText, t + 1));
    return v;
  }();
  return texts[static_cast<std::size_t>(thread) % texts.size()];
}

// One 10 MB text that every thread searches (it stays in the cache, so memory speed does not
// cap the threads together).
const std::string& search_text() {
  static const std::string text = random_text(kSearchText, 99);
  return text;
}

void report(benchmark::State& state, std::size_t bytes) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void MD5_ours(benchmark::State& state) {
  auto md5 = reinterpret_cast<const char* (*)(const char*)>(dlsym(library(), "MD5"));
  const std::string& text = digest_text(state.thread_index());
  for (auto _ : state) benchmark::DoNotOptimize(md5(text.c_str()));
  report(state, text.size());
}

void MD5_peer(benchmark::State& state) {
  const std::string& text = digest_text(state.thread_index());
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  for (auto _ : state) {
    EVP_Digest(text.data(), text.size(), sum, &n, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(sum);
  }
  report(state, text.size());
}

constexpr const char* kWord = "fish";

void CountStr_ours(benchmark::State& state) {
  auto count =
      reinterpret_cast<int32_t (*)(const char*, const char*)>(dlsym(library(), "CountStr"));
  const std::string& text = search_text();
  for (auto _ : state) benchmark::DoNotOptimize(count(text.c_str(), kWord));
  report(state, text.size());
}

void CountStr_peer(benchmark::State& state) {
  const std::string& text = search_text();
  const std::string_view word = kWord;
  for (auto _ : state) {
    int32_t n = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (const void* hit =
               ::memmem(at, static_cast<std::size_t>(end - at), word.data(), word.size())) {
      ++n;
      at = static_cast<const char*>(hit) + word.size();
    }
    benchmark::DoNotOptimize(n);
  }
  report(state, text.size());
}

void threads(benchmark::internal::Benchmark* b) {
  b->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
}

}  // namespace

BENCHMARK(MD5_ours)->Name("MD5_16KiB/ours")->Apply(threads);
BENCHMARK(MD5_peer)->Name("MD5_16KiB/peer")->Apply(threads);
BENCHMARK(CountStr_ours)->Name("CountStr_10MB/ours")->Apply(threads);
BENCHMARK(CountStr_peer)->Name("CountStr_10MB/peer")->Apply(threads);
BENCHMARK_MAIN();
