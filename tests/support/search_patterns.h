// SPDX-License-Identifier: MIT
// Patterns that drive a two-way substring search through its hard cases: periodic patterns,
// patterns one byte off a period, Fibonacci words (maximal periodic structure) and near matches.
// Shared by the forward and backward search tests.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace vondrel::test {

inline std::string fibonacci_word(std::size_t length) {
  std::string a = "a", b = "ab";
  while (b.size() < length) {
    std::string next = b + a;
    a = b;
    b = next;
  }
  return b.substr(0, length);
}

inline std::vector<std::string> hard_patterns() {
  return {
      std::string(40, 'a'),
      std::string(39, 'a') + "b",
      "b" + std::string(39, 'a'),
      std::string(20, 'a') + "b" + std::string(19, 'a'),
      fibonacci_word(34),
      fibonacci_word(55) + "b",
      "abaabaab"
      "abaabaab"
      "aba",
      "ba",
      "aab",
      "abab",
      "ababababc",
      "cababababab",
  };
}

// A text of about 600 bytes made of the pattern's own prefixes and whole copies, with up to three
// bytes changed: long partial matches that drive a search through its shifts.
inline std::string text_of_pieces(const std::string& pattern, std::mt19937& rng) {
  std::string text;
  while (text.size() < 600) {
    std::size_t cut = rng() % (pattern.size() + 1);
    text += pattern.substr(0, cut);
    if (rng() % 4 == 0) text += pattern;
  }
  for (int k = rng() % 4; k > 0; --k) text[rng() % text.size()] = "abc"[rng() % 3];
  return text;
}

}  // namespace vondrel::test
