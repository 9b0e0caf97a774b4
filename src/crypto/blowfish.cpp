// SPDX-License-Identifier: MIT
#include "crypto/blowfish.h"

#include <algorithm>
#include <iterator>

namespace vondrel::crypto {

namespace {

#include "crypto/blowfish_pi_tables.inc"

// The four bytes of x, highest first, each index their own box. The sums wrap at 32 bits, and the
// order of add, XOR, add matters.
inline uint32_t round_function(const BlowfishState& st, uint32_t x) {
  return ((st.s[0][x >> 24] + st.s[1][(x >> 16) & 0xFF]) ^ st.s[2][(x >> 8) & 0xFF]) +
         st.s[3][x & 0xFF];
}

}  // namespace

BlowfishState blowfish_pi_state() {
  BlowfishState state;
  std::copy(std::begin(kPiP), std::end(kPiP), state.p);
  for (int box = 0; box < 4; ++box)
    std::copy(std::begin(kPiS[box]), std::end(kPiS[box]), state.s[box]);
  return state;
}

void blowfish_encrypt(const BlowfishState& state, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Each pass does two rounds with the halves trading roles, which saves a swap after every round.
  for (int i = 0; i < 16; i += 2) {
    l ^= state.p[i];
    r ^= round_function(state, l);
    r ^= state.p[i + 1];
    l ^= round_function(state, r);
  }
  // The halves leave crossed over, and decryption relies on that to undo the rounds.
  left = r ^ state.p[17];
  right = l ^ state.p[16];
}

void blowfish_decrypt(const BlowfishState& state, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // The same rounds with the P words in reverse, 17 down to 2, leaving 1 and 0 for the output.
  for (int i = 17; i > 1; i -= 2) {
    l ^= state.p[i];
    r ^= round_function(state, l);
    r ^= state.p[i - 1];
    l ^= round_function(state, r);
  }
  left = r ^ state.p[0];
  right = l ^ state.p[1];
}

void blowfish_key_schedule(BlowfishState& state, std::span<const uint32_t> key_words) {
  if (!key_words.empty()) {
    // With 4 key words, p[4] takes word 0 again; words past the 18th have no effect. The check
    // above avoids a remainder by zero.
    for (std::size_t i = 0; i < 18; ++i) state.p[i] ^= key_words[i % key_words.size()];
  }
  // This block runs on through P and then the boxes without a reset, and each encryption already
  // uses the entries replaced before it, so the order is fixed.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    blowfish_encrypt(state, l, r);
    state.p[i] = l;
    state.p[i + 1] = r;
  }
  for (auto& box : state.s) {
    for (int j = 0; j < 256; j += 2) {
      blowfish_encrypt(state, l, r);
      box[j] = l;
      box[j + 1] = r;
    }
  }
}

}  // namespace vondrel::crypto
