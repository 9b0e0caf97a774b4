// SPDX-License-Identifier: MIT
#include "files/separator_count.h"

#include <bit>
#include <cstring>

#include "base/cpu/byte_words.h"
#include "base/cpu/cpu_features.h"
#include "base/text/text_primitives.h"
#if VONDREL_X86
#include "files/x86/separator_count_x86.h"
#elif VONDREL_ARM64
#include "files/arm64/separator_count_arm64.h"
#endif

namespace vondrel::files {

namespace {

// The portable loops read eight bytes at a time and mark the bytes that equal the wanted one.
using byte_words::equal_bytes;
using byte_words::kEvery;
using byte_words::load;

uint64_t count_byte_portable(const unsigned char* p, std::size_t n, unsigned char c) {
  const uint64_t wanted = kEvery * c;
  uint64_t count = 0;
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) count += std::popcount(equal_bytes(load(p + i), wanted));
  for (; i < n; ++i) count += p[i] == c;
  return count;
}

uint64_t count_pair_portable(const unsigned char* p, std::size_t n, unsigned char a,
                             unsigned char b) {
  const uint64_t first = kEvery * a, second = kEvery * b;
  uint64_t count = 0;
  std::size_t i = 0;
  // A pair starting at i + 7 ends at i + 8: each step reads one byte past its eight.
  for (; n - i >= 9; i += 8)
    count += std::popcount(equal_bytes(load(p + i), first) & equal_bytes(load(p + i + 1), second));
  for (; i + 1 < n; ++i) count += p[i] == a && p[i + 1] == b;
  return count;
}

}  // namespace

uint64_t count_byte(const char* data, std::size_t n, char c) {
  using Count = uint64_t(const unsigned char*, std::size_t, unsigned char);
  static constexpr cpu::Variants<Count> count = VONDREL_VECTOR_VARIANTS(count_byte);
  return count.chosen()(reinterpret_cast<const unsigned char*>(data), n,
                        static_cast<unsigned char>(c));
}

uint64_t count_pair(const char* data, std::size_t n, char a, char b) {
  using Count = uint64_t(const unsigned char*, std::size_t, unsigned char, unsigned char);
  static constexpr cpu::Variants<Count> count = VONDREL_VECTOR_VARIANTS(count_pair);
  return count.chosen()(reinterpret_cast<const unsigned char*>(data), n,
                        static_cast<unsigned char>(a), static_cast<unsigned char>(b));
}

SeparatorCounter::SeparatorCounter(std::string_view separator) : separator_(separator) {}

bool SeparatorCounter::feed(const char* data, std::size_t n) {
  if (ended_) return false;
  if (const void* zero = std::memchr(data, 0, n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(zero) - data);
    ended_ = true;
  }
  count_block(data, n);
  return !ended_;
}

void SeparatorCounter::count_block(const char* data, std::size_t n) {
  if (n == 0) return;
  const std::size_t m = separator_.size();
  if (m == 1) {
    count_ += count_byte(data, n, separator_[0]);
    return;
  }
  const char a = separator_[0], b = separator_[1];
  if (m == 2 && a != b) {
    // Distinct bytes cannot overlap: only a pair split across the blocks needs the tail.
    if (!tail_.empty() && data[0] == b) ++count_;
    count_ += count_pair(data, n, a, b);
    tail_.assign(data[n - 1] == a ? 1 : 0, a);
    return;
  }
  // Any other separator: search the unconsumed tail followed by this block, and keep what could
  // still begin an occurrence (at most m - 1 bytes after the last occurrence counted).
  std::string work = std::move(tail_);
  work.append(data, n);
  std::string_view text(work);
  std::size_t resume = 0;
  for (std::size_t at;
       (at = text::find_offset(text, separator_, resume)) != std::string_view::npos;) {
    ++count_;
    resume = at + m;
  }
  std::size_t keep_from = work.size() >= m - 1 ? work.size() - (m - 1) : 0;
  if (keep_from < resume) keep_from = resume;
  tail_.assign(work, keep_from, std::string::npos);
}

}  // namespace vondrel::files
