// SPDX-License-Identifier: MIT
// Counting the non-overlapping occurrences of a separator in a stream of bytes that ends at its
// first zero byte, one block at a time, so a file of any size is counted in a small buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vondrel::files {

// Occurrences of one byte in n bytes.
uint64_t count_byte(const char* data, std::size_t n, char c);
// Occurrences of the pair a b (a != b, so they cannot overlap) starting in the first n - 1
// bytes of data (the pair may end at data[n - 1]).
uint64_t count_pair(const char* data, std::size_t n, char a, char b);

class SeparatorCounter {
 public:
  // The separator must not be empty.
  explicit SeparatorCounter(std::string_view separator);

  // Counts the next block of the stream. Returns false once the text has ended (a zero byte
  // was met): later blocks are not counted.
  bool feed(const char* data, std::size_t n);

  uint64_t count() const { return count_; }

 private:
  void count_block(const char* data, std::size_t n);

  std::string separator_;
  // The end of the previous block that may begin an occurrence completed by the next block.
  std::string tail_;
  uint64_t count_ = 0;
  bool ended_ = false;
};

}  // namespace vondrel::files
