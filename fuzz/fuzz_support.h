// SPDX-License-Identifier: MIT
// What the fuzz targets share: a failed check that libFuzzer records as a crash, and the ways a
// stream parser is fed the same bytes in different pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace vondrel::fuzz {

// Aborts with the broken invariant named, so that libFuzzer keeps the input that broke it.
inline void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

inline std::string_view as_text(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// How a byte stream is cut into the pieces a parser receives one after the other.
enum class Split { whole, bytes, random };
inline constexpr Split kSplits[] = {Split::whole, Split::bytes, Split::random};

// The random cuts are drawn from a generator seeded with a hash of the bytes, so they change with
// every input yet replay exactly from a saved crash.
inline std::vector<std::string_view> pieces(std::string_view bytes, Split split) {
  std::vector<std::string_view> out;
  if (split == Split::whole) {
    out.push_back(bytes);
    return out;
  }
  uint64_t state = 14695981039346656037ull;
  for (char c : bytes) state = (state ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t n = 1;
    if (split == Split::random) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      // Mostly short pieces, so that cuts fall inside line ends and size lines, now and then a
      // long one.
      n = (state & 7) == 0 ? 1 + (state >> 8) % 256 : 1 + (state >> 8) % 5;
    }
    out.push_back(bytes.substr(at, n));
    at += out.back().size();
  }
  return out;
}

}  // namespace vondrel::fuzz
