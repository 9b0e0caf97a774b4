// SPDX-License-Identifier: MIT
// Cost of a call through the C ABI against the same work as a direct C++ call.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "abi/about.h"

namespace {

void* library() {
  static void* lib = dlopen(VONDREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return lib;
}

void IncVar_ours(benchmark::State& state) {
  auto inc = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(library(), "IncVar"));
  int32_t x = 0;
  for (auto _ : state) {
    x = inc(x);
    benchmark::DoNotOptimize(x);
  }
}

void IncVar_peer(benchmark::State& state) {
  int32_t x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    x = vondrel::abi::inc_var(x);
    benchmark::DoNotOptimize(x);
  }
}

const char kText16[] = "0123456789abcdef";

// A 16-byte text reversed through the exported function: argument handling, the result area,
// the family's work and the NUL-terminated result.
void ReverseStr16_ours(benchmark::State& state) {
  auto reverse = reinterpret_cast<const char* (*)(const char*)>(dlsym(library(), "ReverseStr"));
  if (!reverse) {
    state.SkipWithError("ReverseStr is not built");
    return;
  }
  for (auto _ : state) {
    const char* r = reverse(kText16);
    benchmark::DoNotOptimize(r);
  }
}

// The same work as a direct C++ call: measure the text, reverse it into a kept buffer, end it.
void ReverseStr16_peer(benchmark::State& state) {
  std::string out(64, '\0');
  for (auto _ : state) {
    const char* in = kText16;
    benchmark::DoNotOptimize(in);
    std::size_t n = std::strlen(in);
    std::reverse_copy(in, in + n, out.data());
    out[n] = '\0';
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(IncVar_ours)->Name("IncVar/ours");
BENCHMARK(IncVar_peer)->Name("IncVar/peer");
BENCHMARK(ReverseStr16_ours)->Name("ReverseStr16/ours");
BENCHMARK(ReverseStr16_peer)->Name("ReverseStr16/peer");
BENCHMARK_MAIN();
