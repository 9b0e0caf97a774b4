// SPDX-License-Identifier: MIT
#include "archive/deflate_ends.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vondrel::archive {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the bit reader loads words little-endian");

// The bits of a stream, least significant first, as deflate packs them. Bits past the end read
// as zeros; inside() tells whether everything taken so far lay within the stream.
class Bits {
 public:
  Bits(const unsigned char* p, std::size_t n) : p_(p), n_(n) {}

  // The next k bits, k at most 32.
  uint32_t peek(unsigned k) const {
    const std::size_t byte = at_ >> 3;
    uint64_t word = 0;
    if (byte + 8 <= n_) {
      std::memcpy(&word, p_ + byte, 8);
    } else {
      for (std::size_t i = byte; i < n_; ++i) word |= uint64_t{p_[i]} << (8 * (i - byte));
    }
    return static_cast<uint32_t>((word >> (at_ & 7)) & ((uint64_t{1} << k) - 1));
  }
  uint32_t take(unsigned k) {
    const uint32_t v = peek(k);
    at_ += k;
    return v;
  }
  void skip(std::size_t k) { at_ += k; }
  void align() { at_ = (at_ + 7) & ~std::size_t{7}; }
  std::size_t at() const { return at_; }
  bool inside() const { return at_ <= 8 * n_; }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t at_ = 0;
};

using Code = DeflateEnds::Code;

unsigned reversed(unsigned code, unsigned len) {
  unsigned r = 0;
  for (unsigned k = 0; k < len; ++k, code >>= 1) r = (r << 1) | (code & 1);
  return r;
}

// Builds the code of `count` symbols from their code lengths (0: the symbol has no code). An
// over-full set of lengths is no deflate code; an incomplete one is allowed, and its gaps decode
// as errors.
bool build(Code& code, const uint8_t* lengths, unsigned count) {
  unsigned per_length[16] = {};
  for (unsigned s = 0; s < count; ++s) ++per_length[lengths[s]];
  per_length[0] = 0;
  code.bits = 1;
  int left = 1;
  for (unsigned len = 1; len <= 15; ++len) {
    left = 2 * left - static_cast<int>(per_length[len]);
    if (left < 0) return false;
    if (per_length[len]) code.bits = len;
  }
  // The canonical codes: those of one length are consecutive, in the order of their symbols.
  unsigned next[16] = {};
  for (unsigned len = 1, first = 0; len <= 15; ++len) {
    first = (first + per_length[len - 1]) << 1;
    next[len] = first;
  }
  const unsigned size = 1u << code.bits;
  std::fill_n(code.table.begin(), size, uint16_t{0});
  for (unsigned s = 0; s < count; ++s) {
    const unsigned len = lengths[s];
    if (len == 0) continue;
    // A code is packed from its highest bit on, so the table is indexed by it reversed; every
    // entry whose low bits are the code stands for it.
    for (unsigned at = reversed(next[len]++, len); at < size; at += 1u << len)
      code.table[at] = static_cast<uint16_t>(s << 4 | len);
  }
  return true;
}

// The next symbol, or -1 where the bits begin no code.
int decode(const Code& code, Bits& in) {
  const uint16_t entry = code.table[in.peek(code.bits)];
  if (entry == 0) return -1;
  in.skip(entry & 15);
  return entry >> 4;
}

// Passes over a compressed block's symbols up to its end-of-block code.
bool skip_symbols(Bits& in, const Code& literals, const Code& distances) {
  for (;;) {
    int s = decode(literals, in);
    if (s < 0 || !in.inside()) return false;
    if (s < 256) continue;
    if (s == 256) return true;
    // Lengths 257..264 and 285 carry no extra bits, the others one more for every four codes.
    s -= 257;
    if (s >= 29) return false;
    in.skip(s < 8 || s == 28 ? 0 : s / 4 - 1);
    const int d = decode(distances, in);
    if (d < 0 || d >= 30) return false;
    in.skip(d < 4 ? 0 : d / 2 - 1);
  }
}

void build_fixed(Code& literals, Code& distances) {
  uint8_t lengths[288];
  std::fill_n(lengths, 144, uint8_t{8});
  std::fill_n(lengths + 144, 112, uint8_t{9});
  std::fill_n(lengths + 256, 24, uint8_t{7});
  std::fill_n(lengths + 280, 8, uint8_t{8});
  build(literals, lengths, 288);
  std::fill_n(lengths, 30, uint8_t{5});
  build(distances, lengths, 30);
}

// A dynamic block's header: the code of the code lengths, then the lengths of both codes.
bool read_dynamic(Bits& in, Code& literals, Code& distances, Code& lengths_code) {
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
  const unsigned n_literals = in.take(5) + 257, n_distances = in.take(5) + 1;
  const unsigned n_lengths = in.take(4) + 4;
  if (n_literals > 286 || n_distances > 30) return false;
  uint8_t lengths[286 + 30] = {};
  for (unsigned k = 0; k < n_lengths; ++k) lengths[kOrder[k]] = static_cast<uint8_t>(in.take(3));
  if (!build(lengths_code, lengths, 19)) return false;
  const unsigned total = n_literals + n_distances;
  for (unsigned k = 0; k < total;) {
    const int s = decode(lengths_code, in);
    if (s < 0 || !in.inside()) return false;
    if (s < 16) {
      lengths[k++] = static_cast<uint8_t>(s);
      continue;
    }
    // 16 repeats the previous length 3..6 times, 17 and 18 give runs of zeros.
    if (s == 16 && k == 0) return false;
    const uint8_t value = s == 16 ? lengths[k - 1] : 0;
    const unsigned times = s == 16 ? 3 + in.take(2) : s == 17 ? 3 + in.take(3) : 11 + in.take(7);
    if (k + times > total) return false;
    std::fill_n(lengths + k, times, value);
    k += times;
  }
  return lengths[256] != 0 && build(literals, lengths, n_literals) &&
         build(distances, lengths + n_literals, n_distances);
}

}  // namespace

bool DeflateEnds::open_end(unsigned char* stream, std::size_t& size) {
  Bits in(stream, size);
  for (;;) {
    const std::size_t header = in.at();
    const bool final = in.take(1) != 0;
    const unsigned type = in.take(2);
    if (type == 0) {
      in.align();
      const uint32_t length = in.take(16);
      if ((length ^ in.take(16)) != 0xFFFF) return false;
      in.skip(8 * std::size_t{length});
    } else if (type == 1) {
      build_fixed(literals_, distances_);
      if (!skip_symbols(in, literals_, distances_)) return false;
    } else if (type == 2) {
      if (!read_dynamic(in, literals_, distances_, lengths_) ||
          !skip_symbols(in, literals_, distances_))
        return false;
    } else {
      return false;
    }
    if (!in.inside()) return false;
    if (!final) continue;
    const std::size_t end = in.at();
    if ((end + 7) / 8 != size) return false;
    stream[header / 8] &= static_cast<unsigned char>(~(1u << (header % 8)));
    // The bits after the block's end become an empty stored block's header (three zero bits, in
    // a byte of its own when fewer are left) and the padding to the byte boundary; its length
    // and the length's complement follow.
    const unsigned used = static_cast<unsigned>(end % 8);
    if (used) stream[size - 1] &= static_cast<unsigned char>((1u << used) - 1);
    if (used == 0 || used > 5) stream[size++] = 0;
    for (unsigned char b : {0x00, 0x00, 0xFF, 0xFF}) stream[size++] = b;
    return true;
  }
}

}  // namespace vondrel::archive
