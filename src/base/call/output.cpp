// SPDX-License-Identifier: MIT
#include "base/call/output.h"

#include <cstdlib>
#include <new>

namespace vondrel {

namespace {
// Headroom added to every growth, so a run of small results does not reallocate each time.
constexpr std::size_t kHeadroom = 16384;
}  // namespace

Output::~Output() { std::free(base_); }

void Output::grow(std::size_t n) {
  // Geometric growth keeps a result built from many small appends linear in its length; the
  // extra byte is room for the NUL that finish() writes.
  std::size_t need = size_ + n + 1;
  std::size_t cap = need + kHeadroom;
  if (cap < capacity_ + capacity_ / 2) cap = capacity_ + capacity_ / 2;
  void* p = std::realloc(base_, cap);
  if (!p) throw std::bad_alloc();
  base_ = static_cast<char*>(p);
  capacity_ = cap;
}

void Output::release() {
  std::free(base_);
  base_ = nullptr;
  size_ = capacity_ = 0;
}

const char* Output::finish() {
  if (capacity_ - size_ < 1) grow(0);
  base_[size_] = '\0';
  return base_;
}

}  // namespace vondrel
