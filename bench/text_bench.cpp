// SPDX-License-Identifier: MIT
// The text family's searches and edits on 100 MB texts against the same work done by a loop over
// glibc's memmem (std::reverse_copy for ReverseStr). "random" is 100 MB of random lowercase
// letters; "run" is 100 MB of "a", where nearly-matching patterns are the worst case. Our side
// takes the text as the C interface does, NUL-terminated, and finds its end itself; memmem is
// given the length. The ...VsStrlen cases call the exports against strlen alone over the same
// text, the limit of any search that must find the text's end; the Short cases run FindStr on
// texts of 16 B to 4 KiB against FindStr as it was, strlen followed by the search of known length.
#include <benchmark/benchmark.h>
#include <string.h>  // memmem

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "abi/call.h"
#include "base/call/output.h"
#include "bench_texts.h"
#include "text/text_functions.h"
#include "vondrel.h"

namespace {

using vondrel::Output;
using vondrel::text::TerminatedText;

using vondrel::bench::random_text;
using vondrel::bench::run_text;
constexpr std::size_t kSize = vondrel::bench::kTextSize;

// A random text with one marker (which random lowercase letters never form) 100 bytes from one end.
std::string marked(std::size_t at) {
  std::string s = random_text();
  s.replace(at, 5, "XYZZY");
  return s;
}
const std::string& marked_at_start() {
  static const std::string text = marked(100);
  return text;
}
const std::string& marked_at_end() {
  static const std::string text = marked(kSize - 100);
  return text;
}

const std::string kNearly = std::string(999, 'a') + "b";
// Three letters, which random letters hold every 17576 bytes on average, and six, which these
// 100 MB do not hold; any two letters of either are there every 676 bytes.
const std::string kThreeLetters = "fox";
const std::string kSixLetters = "qjxvzk";
const std::string kLongAbsent = [] {
  std::string s(1000, ' ');
  std::mt19937 rng(7);
  for (char& c : s) c = static_cast<char>('a' + rng() % 26);
  return s;
}();

struct Input {
  const std::string& (*text)();
  std::string pattern;
};

const char* memmem_at(std::string_view text, std::size_t from, std::string_view pattern) {
  return static_cast<const char*>(
      ::memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size()));
}

Output& output() {
  static Output out;
  return out;
}

void count_ours(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  for (auto _ : state)
    benchmark::DoNotOptimize(vondrel::text::count_str(TerminatedText(text.c_str()), in.pattern));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void count_peer(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  for (auto _ : state) {
    int32_t n = 0;
    std::size_t from = 0;
    for (const char* hit; (hit = memmem_at(text, from, in.pattern)) != nullptr; ++n)
      from = static_cast<std::size_t>(hit - text.data()) + in.pattern.size();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void find_ours(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  for (auto _ : state)
    benchmark::DoNotOptimize(vondrel::text::find_str(TerminatedText(text.c_str()), in.pattern, 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void find_peer(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  for (auto _ : state) benchmark::DoNotOptimize(memmem_at(text, 0, in.pattern));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void find_reverse_ours(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        vondrel::text::find_string_reverse(TerminatedText(text.c_str()), in.pattern));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The last occurrence found forwards: every search resumes one byte after the previous hit.
void find_reverse_peer(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  for (auto _ : state) {
    const char* last = nullptr;
    for (std::size_t from = 0; from + in.pattern.size() <= text.size();) {
      const char* hit = memmem_at(text, from, in.pattern);
      if (!hit) break;
      last = hit;
      from = static_cast<std::size_t>(hit - text.data()) + 1;
    }
    benchmark::DoNotOptimize(last);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void remove_ours(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  Output& out = output();
  for (auto _ : state) {
    out.rewind();
    vondrel::text::remove_str(TerminatedText(text.c_str()), in.pattern, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void remove_peer(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  static std::string buffer(kSize + 1, '\0');
  for (auto _ : state) {
    char* p = buffer.data();
    std::size_t from = 0;
    for (const char* hit; (hit = memmem_at(text, from, in.pattern)) != nullptr;) {
      std::size_t at = static_cast<std::size_t>(hit - text.data());
      std::memcpy(p, text.data() + from, at - from);
      p += at - from;
      from = at + in.pattern.size();
    }
    std::memcpy(p, text.data() + from, text.size() - from);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void reverse_ours(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  Output& out = output();
  for (auto _ : state) {
    out.rewind();
    vondrel::text::reverse_str(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void reverse_peer(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  static std::string buffer(kSize + 1, '\0');
  for (auto _ : state) {
    std::reverse_copy(text.begin(), text.end(), buffer.begin());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The exports over the text as a C caller passes it, and strlen alone over it. The pointer is
// hidden from the compiler each time, so that strlen is not computed once for all iterations.
const char* opaque(const std::string& text) {
  const char* p = text.c_str();
  benchmark::DoNotOptimize(p);
  return p;
}

// A FindStr over the text as a C caller passes it: the export itself, or its body built here.
template <int32_t (*Find)(const char*, const char*, int32_t)>
void find_through(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  for (auto _ : state) benchmark::DoNotOptimize(Find(opaque(text), in.pattern.c_str(), 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// CountStr, CountStrings or FindStringReverse over the text as a C caller passes it.
template <int32_t (*Export)(const char*, const char*)>
void export_through(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  for (auto _ : state) benchmark::DoNotOptimize(Export(opaque(text), in.pattern.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void strlen_peer(benchmark::State& state, Input in) {
  const std::string& text = in.text();
  for (auto _ : state) benchmark::DoNotOptimize(std::strlen(opaque(text)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Short texts: the first bytes of the random text, an absent pattern.
template <std::size_t N>
const std::string& short_text() {
  static const std::string text = random_text().substr(0, N);
  return text;
}

// FindStr as it is and as it was before it took terminated texts, when the text's length was
// found by strlen first and the search of known length came after it. Both are the export's body,
// the C-interface wrapper around the search, built here with the same flags, so that the two
// differ only in how the text reaches the search.
int32_t find_str_now(const char* s, const char* pattern, int32_t start) {
  return vondrel::abi::value_call(vondrel::text::find_str, s, pattern, start);
}
int32_t find_str_after_strlen(const char* s, const char* pattern, int32_t start) {
  return vondrel::abi::value_call(
      [](std::string_view text, std::string_view p, int32_t from) {
        return vondrel::text::find_str(text, p, from);
      },
      s, pattern, start);
}

using Fn = void (*)(benchmark::State&, Input);

void pair(const char* name, Fn ours, Fn peer, Input in) {
  benchmark::RegisterBenchmark((std::string(name) + "/ours").c_str(), ours, in)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark((std::string(name) + "/peer").c_str(), peer, in)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  pair("CountStr/random_word", count_ours, count_peer, {random_text, "fish"});
  pair("CountStr/random_absent1000", count_ours, count_peer, {random_text, kLongAbsent});
  pair("CountStr/run_nearly1000", count_ours, count_peer, {run_text, kNearly});
  pair("CountStr/run_aab", count_ours, count_peer, {run_text, "aab"});
  pair("CountStr/run_aa", count_ours, count_peer, {run_text, "aa"});
  pair("FindStr/random_marker_at_end", find_ours, find_peer, {marked_at_end, "XYZZY"});
  pair("FindStr/run_nearly1000", find_ours, find_peer, {run_text, kNearly});
  pair("FindStr/run_aab", find_ours, find_peer, {run_text, "aab"});
  pair("FindStringReverse/random_marker_at_start", find_reverse_ours, find_reverse_peer,
       {marked_at_start, "XYZZY"});
  pair("FindStringReverse/random_absent1000", find_reverse_ours, find_reverse_peer,
       {random_text, kLongAbsent});
  pair("FindStringReverse/run_nearly1000", find_reverse_ours, find_reverse_peer,
       {run_text, kNearly});
  pair("FindStringReverse/run_baa", find_reverse_ours, find_reverse_peer, {run_text, "baa"});
  pair("FindStringReverse/run_aab", find_reverse_ours, find_reverse_peer, {run_text, "aab"});
  pair("FindStrVsStrlen/random_marker_at_end", find_through<FindStr>, strlen_peer,
       {marked_at_end, "XYZZY"});
  pair("FindStrVsStrlen/random_absent6", find_through<FindStr>, strlen_peer,
       {random_text, kSixLetters});
  pair("CountStrVsStrlen/random_marker_at_end", export_through<CountStr>, strlen_peer,
       {marked_at_end, "XYZZY"});
  pair("CountStrVsStrlen/random_absent1000", export_through<CountStr>, strlen_peer,
       {random_text, kLongAbsent});
  pair("CountStrVsStrlen/random_three_letters", export_through<CountStr>, strlen_peer,
       {random_text, kThreeLetters});
  pair("CountStringsVsStrlen/random_three_letters", export_through<CountStrings>, strlen_peer,
       {random_text, kThreeLetters});
  pair("FindStringReverseVsStrlen/random_marker_at_start", export_through<FindStringReverse>,
       strlen_peer, {marked_at_start, "XYZZY"});
  pair("FindStringReverseVsStrlen/random_marker_at_end", export_through<FindStringReverse>,
       strlen_peer, {marked_at_end, "XYZZY"});
  pair("FindStringReverseVsStrlen/random_absent6", export_through<FindStringReverse>, strlen_peer,
       {random_text, kSixLetters});
  pair("FindStringReverseVsStrlen/random_three_letters", export_through<FindStringReverse>,
       strlen_peer, {random_text, kThreeLetters});
  pair("FindStrShort/16", find_through<find_str_now>, find_through<find_str_after_strlen>,
       {short_text<16>, "XYZZY"});
  pair("FindStrShort/256", find_through<find_str_now>, find_through<find_str_after_strlen>,
       {short_text<256>, "XYZZY"});
  pair("FindStrShort/4096", find_through<find_str_now>, find_through<find_str_after_strlen>,
       {short_text<4096>, "XYZZY"});
  pair("FindStrShort/4096_absent40", find_through<find_str_now>,
       find_through<find_str_after_strlen>, {short_text<4096>, kLongAbsent.substr(0, 40)});
  pair("RemoveStr/random_word", remove_ours, remove_peer, {random_text, "fish"});
  pair("RemoveStr/random_three_letters", remove_ours, remove_peer, {random_text, kThreeLetters});
  pair("RemoveStr/run_aa", remove_ours, remove_peer, {run_text, "aa"});
  pair("ReverseStr/random", reverse_ours, reverse_peer, {random_text, ""});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
