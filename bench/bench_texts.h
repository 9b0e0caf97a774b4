// SPDX-License-Identifier: MIT
// The 100 MB texts the search benchmarks run on: the best case (random lowercase letters) and
// the classic worst cases of substring search (a run of one byte, alternating bytes).
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace vondrel::bench {

inline constexpr std::size_t kTextSize = 100'000'000;

inline const std::string& random_text() {
  static const std::string text = [] {
    std::string s(kTextSize, ' ');
    std::mt19937_64 rng(42);
    for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    return s;
  }();
  return text;
}

inline const std::string& run_text() {
  static const std::string text(kTextSize, 'a');
  return text;
}

inline const std::string& abab_text() {
  static const std::string text = [] {
    std::string s(kTextSize, 'a');
    for (std::size_t k = 1; k < kTextSize; k += 2) s[k] = 'b';
    return s;
  }();
  return text;
}

}  // namespace vondrel::bench
