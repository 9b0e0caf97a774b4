// SPDX-License-Identifier: MIT
// Output: a growable block that a family writes its text result into. The C interface keeps one
// per calling thread, that thread's result area (src/abi/call.h), through which every text result
// leaves the library; a family may also use one of its own as scratch room.
//
// An export rewinds its thread's area, its family writes the result text at the end of it, and
// the C interface puts a NUL behind it and hands the caller the block's address. The text
// stays valid until that thread's next call of any export, which rewinds the area again; the block
// is kept (never shrunk), so a host that makes many calls reuses the same memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vondrel {

class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  // Bytes written so far and their address. The address changes when the block grows.
  std::size_t size() const { return size_; }
  char* data() { return base_; }
  const char* data() const { return base_; }
  std::string_view view() const { return {base_, size_}; }
  bool empty() const { return size_ == 0; }

  // Makes room for n more bytes at the end, counts them as written and returns their address.
  // A writer that used fewer gives the rest back with give_back(). Growth keeps every byte
  // already written.
  char* reserve(std::size_t n) {
    if (capacity_ - size_ < n + 1) grow(n);
    char* at = base_ + size_;
    size_ += n;
    return at;
  }
  void give_back(std::size_t n) { size_ -= n; }

  // Cuts the text back to its first n bytes (n <= size()).
  void truncate(std::size_t n) { size_ = n; }

  void append(std::string_view s) {
    if (!s.empty()) std::memcpy(reserve(s.size()), s.data(), s.size());
  }
  void append(std::size_t count, char c) {
    if (count) std::memset(reserve(count), static_cast<unsigned char>(c), count);
  }
  void push_back(char c) { *reserve(1) = c; }

  // Whether an address lies inside the block (the texts of the previous result included).
  bool contains(const char* p) const { return base_ && p >= base_ && p < base_ + capacity_; }

  // Used by the C interface: start a new result, and end one with its NUL.
  void rewind() { size_ = 0; }
  const char* finish();

  std::size_t capacity() const { return capacity_; }

  // Frees the block (at unload); the area starts empty again if used afterwards.
  void release();

 private:
  void grow(std::size_t n);

  char* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // bytes allocated at base_
};

}  // namespace vondrel
