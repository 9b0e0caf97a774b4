// SPDX-License-Identifier: MIT
// The text cipher: Blowfish in cipher-block chaining under a key block of 16 bytes, with a
// time-based initialisation vector, sealed in Base64 text. Its initial S-box table is pi's,
// moved on by two words; blocks and key words are read as little-endian words.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/call/output.h"
#include "crypto/blowfish.h"

namespace vondrel::crypto {

// Longest text that encrypts; longer ones give a text of kCipherFailWidth spaces.
inline constexpr std::size_t kCipherMaxText = 504;
inline constexpr std::size_t kCipherFailWidth = 1024;

// The cipher's initial tables: pi's P-array, two zero words, then pi's S-box words 0 to 1021.
BlowfishState cipher_initial_state();

// The cipher state for a key text: the 16-byte key block (the key, completed from the hex
// digits of its MD5 digest when shorter) mixed into the initial tables.
BlowfishState cipher_state_for_key(std::string_view key);

// Appends the envelope of the text, with the given initialisation vector words.
void seal_text(std::string_view text, std::string_view key, uint32_t vector0, uint32_t vector1,
               Output& out);

// The exports: the envelope under a vector made from the clock, and the text of an envelope.
void blowfish_crypt(std::string_view text, std::string_view key, Output& out);
void blowfish_decrypt_text(std::string_view envelope, std::string_view key, Output& out);

}  // namespace vondrel::crypto
