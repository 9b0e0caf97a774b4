// SPDX-License-Identifier: MIT
// Bytes that end right where an unreadable page begins, so that a scan reading one byte past them
// faults: the fixture for scans that must stop at a text's zero.
//
//   vondrel::test::GuardedBytes memory;
//   const char* text = memory.at_end(std::string("abc") + '\0');  // the zero is the last byte
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace vondrel::test {

class GuardedBytes {
 public:
  // Room for `capacity` bytes in front of the guard page.
  explicit GuardedBytes(std::size_t capacity = 16384) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    room_ = (capacity + page - 1) / page * page;
    void* p =
        ::mmap(nullptr, room_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<char*>(p);
    if (::mprotect(base_ + room_, page, PROT_NONE) != 0) ADD_FAILURE() << "no guard page";
    total_ = room_ + page;
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  ~GuardedBytes() { ::munmap(base_, total_); }

  // Copies the bytes so that the last of them lies right before the guard page, and returns the
  // address of the first. The 256 bytes in front of them (as far as there is room) are set to
  // `before`.
  const char* at_end(std::string_view bytes, char before = '\0') {
    char* p = base_ + room_ - bytes.size();
    const std::size_t lead = p - base_ < 256 ? static_cast<std::size_t>(p - base_) : 256;
    std::memset(p - lead, before, lead);
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }

 private:
  char* base_;
  std::size_t room_, total_;
};

}  // namespace vondrel::test
