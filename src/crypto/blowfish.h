// SPDX-License-Identifier: MIT
// The Blowfish block cipher: 64-bit blocks as two 32-bit halves, 16 rounds, an 18-word P-array
// and four 256-word S-boxes.
#pragma once

#include <cstdint>
#include <span>

namespace vondrel::crypto {

struct BlowfishState {
  uint32_t p[18];
  uint32_t s[4][256];
};

// The tables made of pi's digits, as published with the cipher.
BlowfishState blowfish_pi_state();

// Mixes the key words into a state that holds the initial tables: each P word is XORed with the
// key words taken in turn, then P and the S-boxes are replaced by a chain of encryptions that
// starts from the zero block.
void blowfish_key_schedule(BlowfishState& state, std::span<const uint32_t> key_words);

void blowfish_encrypt(const BlowfishState& state, uint32_t& left, uint32_t& right);
void blowfish_decrypt(const BlowfishState& state, uint32_t& left, uint32_t& right);

}  // namespace vondrel::crypto
