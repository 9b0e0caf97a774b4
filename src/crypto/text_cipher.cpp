// SPDX-License-Identifier: MIT
#include "crypto/text_cipher.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/call/last_error.h"
#include "base/encoding/base64.h"
#include "base/time/date_value.h"
#include "crypto/digest.h"
#include "platform/clock.h"

namespace vondrel::crypto {

namespace {

// The longest envelope the encryption makes: the vector and the blocks of a padded text of
// 512 bytes.
constexpr std::size_t kMaxEnvelopeBytes = 8 + 512;

uint32_t load_le(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

void store_le(uint32_t word, uint8_t* at) {
  at[0] = static_cast<uint8_t>(word);
  at[1] = static_cast<uint8_t>(word >> 8);
  at[2] = static_cast<uint8_t>(word >> 16);
  at[3] = static_cast<uint8_t>(word >> 24);
}

}  // namespace

BlowfishState cipher_initial_state() {
  const BlowfishState pi = blowfish_pi_state();
  BlowfishState state = pi;
  const uint32_t* pi_words = &pi.s[0][0];
  uint32_t* words = &state.s[0][0];
  words[0] = words[1] = 0;
  std::copy(pi_words, pi_words + 1022, words + 2);
  return state;
}

BlowfishState cipher_state_for_key(std::string_view key) {
  uint8_t block[16];
  const std::size_t taken = std::min<std::size_t>(key.size(), 16);
  if (taken) std::memcpy(block, key.data(), taken);
  if (taken < 16) {
    const auto digits = md5_hex(key);
    std::memcpy(block + taken, digits.data(), 16 - taken);
  }
  const uint32_t key_words[4] = {load_le(block), load_le(block + 4), load_le(block + 8),
                                 load_le(block + 12)};
  BlowfishState state = cipher_initial_state();
  blowfish_key_schedule(state, key_words);
  return state;
}

void seal_text(std::string_view text, std::string_view key, uint32_t vector0, uint32_t vector1,
               Output& out) {
  if (text.size() > kCipherMaxText) {
    base::fail("BlowFishCrypt",
               "the text is longer than " + std::to_string(kCipherMaxText) + " bytes", EMSGSIZE);
    out.append(kCipherFailWidth, ' ');
    return;
  }
  const BlowfishState state = cipher_state_for_key(key);
  // The envelope: the vector, then the blocks of the plain buffer (length header, text, spaces
  // up to a whole block), each encrypted after XOR with the block before it.
  const std::size_t padded = (text.size() + 8 + 7) / 8 * 8;
  uint8_t envelope[kMaxEnvelopeBytes];
  store_le(vector0, envelope);
  store_le(vector1, envelope + 4);
  uint8_t* plain = envelope + 8;
  store_le(static_cast<uint32_t>(text.size()), plain);
  store_le(0, plain + 4);
  if (!text.empty()) std::memcpy(plain + 8, text.data(), text.size());
  std::memset(plain + 8 + text.size(), ' ', padded - 8 - text.size());
  uint32_t prev_l = vector0, prev_r = vector1;
  for (std::size_t at = 8; at < 8 + padded; at += 8) {
    uint32_t l = load_le(envelope + at) ^ prev_l;
    uint32_t r = load_le(envelope + at + 4) ^ prev_r;
    blowfish_encrypt(state, l, r);
    store_le(l, envelope + at);
    store_le(r, envelope + at + 4);
    prev_l = l;
    prev_r = r;
  }
  text::append_base64({reinterpret_cast<const char*>(envelope), 8 + padded}, out);
}

void blowfish_crypt(std::string_view text, std::string_view key, Output& out) {
  const uint32_t vector0 = static_cast<uint32_t>(calendar::current_date_value());
  const uint32_t vector1 = static_cast<uint32_t>(platform::boot_ms()) * 1000000u;
  seal_text(text, key, vector0, vector1, out);
}

void blowfish_decrypt_text(std::string_view envelope_text, std::string_view key, Output& out) {
  // Decoded into a buffer of whole words with zeros behind the decoded bytes.
  std::vector<uint8_t> bytes(text::base64_decoded_capacity(envelope_text.size()) + 8, 0);
  const std::size_t decoded =
      text::base64_decode(envelope_text, reinterpret_cast<char*>(bytes.data()));
  const std::size_t words = decoded / 4;
  // No whole block behind the vector, or longer than any envelope the encryption makes.
  if (words < 4 || words * 4 > kMaxEnvelopeBytes + 3) {
    base::fail("BlowFishDeCrypt",
               words < 4 ? "the envelope holds no whole block"
                         : "the envelope is longer than any "
                           "the encryption makes",
               EINVAL);
    return;
  }
  const BlowfishState state = cipher_state_for_key(key);

  uint8_t plain[kMaxEnvelopeBytes];
  std::size_t plain_size = 0;
  for (std::size_t pos = 2; pos + 1 <= words; pos += 2) {
    uint32_t l = load_le(&bytes[4 * pos]), r = load_le(&bytes[4 * pos + 4]);
    blowfish_decrypt(state, l, r);
    store_le(l ^ load_le(&bytes[4 * pos - 8]), plain + plain_size);
    store_le(r ^ load_le(&bytes[4 * pos - 4]), plain + plain_size + 4);
    plain_size += 8;
  }
  // The padded length, 8 x ceil((words - 3) / 2), leaves out a last block whose second word lies
  // beyond the decoded bytes.
  const std::size_t padded = 8 * ((words - 2) / 2);
  const int32_t length = static_cast<int32_t>(load_le(plain));
  if (length <= 0) return;
  // The text is the padded text read as far as the header says, through spaces beyond it but
  // never past a zero byte.
  char work[kCipherFailWidth];
  std::memset(work, ' ', sizeof work);
  std::memcpy(work, plain + 8, padded - 8);
  const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(length), sizeof work);
  out.append({work, ::strnlen(work, wanted)});
}

}  // namespace vondrel::crypto
