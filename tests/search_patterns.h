// Patterns that drive a two-way substring search through its hard cases: periodic patterns,
// patterns one byte off a period, Fibonacci words (maximal periodic structure) and near matches.
// Shared by the forward and backward search tests.
#pragma once

#include <string>
#include <vector>

namespace vondrel::testing {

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
      std::string(40, 'a'),       std::string(39, 'a') + "b", "b" + std::string(39, 'a'),
      std::string(20, 'a') + "b" + std::string(19, 'a'),      fibonacci_word(34),
      fibonacci_word(55) + "b",   "abaabaab" "abaabaab" "aba", "ba",
      "aab",                      "abab",                      "ababababc",
      "cababababab",
  };
}

}  // namespace vondrel::testing
