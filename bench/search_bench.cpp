// SPDX-License-Identifier: MIT
// The forward substring search every text function uses (vondrel::text::find_offset) against
// glibc's memmem, both driven by the same loop that finds every non-overlapping occurrence in a
// 100 MB text. "random" is random lowercase letters (the best case); "run" is one byte repeated and
// "abab" two bytes alternating, where nearly-matching patterns are the worst case.
#include <benchmark/benchmark.h>
#include <string.h>  // memmem

#include <random>
#include <string>
#include <string_view>

#include "base/text/text_primitives.h"
#include "bench_texts.h"

namespace {

using vondrel::bench::abab_text;
using vondrel::bench::random_text;
using vondrel::bench::run_text;

// Each case pairs one shared text with one pattern, and pair() registers it twice, so that both
// search functions run through the same counting loop in find_all. Registration comes first in
// main, since RunSpecifiedBenchmarks runs only what is registered by then. Generated patterns use
// fixed seeds, so they are the same in every run.
std::string random_word(std::size_t length, unsigned seed) {
  std::string s(length, ' ');
  std::mt19937 rng(seed);
  for (char& c : s) c = static_cast<char>('a' + rng() % 26);
  return s;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string s;
  for (std::size_t k = 0; k < times; ++k) s += piece;
  return s;
}

// The text is held as a function, not a reference, so a 100 MB text is built only when a case that
// uses it runs.
struct Input {
  const std::string& (*text)();
  std::string pattern;
};

// Returns an offset from the start of the text, not from `from`: "ab" in "abcab" searched from 2
// gives 3.
std::size_t peer_find(std::string_view text, std::string_view pattern, std::size_t from) {
  const void* hit =
      ::memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
             : std::string_view::npos;
}

// The pattern must not be empty: memmem would match at once and `at` would never advance. Stepping
// by the pattern's length skips overlaps, so "aa" in the run of 100,000,000 letters counts
// 50,000,000.
template <std::size_t (*find)(std::string_view, std::string_view, std::size_t)>
void find_all(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  for (auto _ : state) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = find(text, in.pattern, at)) != std::string_view::npos;
         at += in.pattern.size())
      ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void pair(const std::string& name, Input in) {
  benchmark::RegisterBenchmark((name + "/ours").c_str(), find_all<vondrel::text::find_offset>, in)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark((name + "/peer").c_str(), find_all<peer_find>, in)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  pair("Search/random_fish", {random_text, "fish"});
  pair("Search/random_absent5", {random_text, "XYZZY"});
  pair("Search/random_absent40", {random_text, random_word(40, 3)});
  pair("Search/random_absent1000", {random_text, random_word(1000, 7)});
  pair("Search/run_aab", {run_text, "aab"});
  pair("Search/run_baa", {run_text, "baa"});
  pair("Search/run_aa", {run_text, "aa"});
  pair("Search/run_nearly1000", {run_text, std::string(999, 'a') + "b"});
  std::string reversed_nearly(1000, 'a');
  reversed_nearly[0] = 'b';
  pair("Search/run_reversed_nearly1000", {run_text, reversed_nearly});
  // 998 bytes of "ab" pairs plus "ac" make 1000, and only the last byte never occurs in the text.
  pair("Search/abab_nearly1000", {abab_text, repeated("ab", 499) + "ac"});
  pair("Search/abab_aba_c", {abab_text, "abac"});
  pair("Search/abab_abacabab", {abab_text, "abacabab"});
  pair("Search/abab_nearly20", {abab_text, "ababababacabababab"});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
