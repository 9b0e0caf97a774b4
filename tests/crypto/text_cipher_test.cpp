// SPDX-License-Identifier: MIT
#include "crypto/text_cipher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "base/encoding/base64.h"
#include "crypto/blowfish.h"
#include "crypto/digest.h"
#include "vondrel.h"

namespace {

using namespace vondrel;
using namespace vondrel::crypto;

// Checks the text cipher from the inside out: first the Blowfish tables and block functions, then
// whole Base64 envelopes, key handling and damaged input. An envelope holds an 8-byte vector and
// then the encrypted blocks, in which a header with the length precedes the text. The helper here
// passes both vector words itself, so its envelopes can be compared with fixed strings.
// BlowFishCrypt picks a vector that changes with time, so its envelopes are checked by size or by
// decrypting them again.
std::string sealed(std::string_view text, std::string_view key, uint32_t v0, uint32_t v1) {
  Output out;
  seal_text(text, key, v0, v1, out);
  return std::string(out.view());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Blowfish, PiTablesHoldThePublishedWords) {
  const BlowfishState pi = blowfish_pi_state();
  EXPECT_EQ(pi.p[0], 0x243F6A88u);
  EXPECT_EQ(pi.p[1], 0x85A308D3u);
  EXPECT_EQ(pi.p[17], 0x8979FB1Bu);
  EXPECT_EQ(pi.s[0][0], 0xD1310BA6u);
  // This word and the next two straddle the border between the first two boxes, so a word lost or
  // doubled inside the first box shows here.
  EXPECT_EQ(pi.s[0][254], 0x08BA4799u);
  EXPECT_EQ(pi.s[0][255], 0x6E85076Au);
  EXPECT_EQ(pi.s[1][0], 0x4B7A70E9u);
  EXPECT_EQ(pi.s[3][253], 0xCE77E25Bu);
  EXPECT_EQ(pi.s[3][254], 0x578FDFE3u);
  EXPECT_EQ(pi.s[3][255], 0x3AC372E6u);
}

TEST(Blowfish, GeneratedTableIsUpToDate) {
  const std::string generated =
      testing::TempDir() + "pi_tables_" + std::to_string(::getpid()) + ".inc";
  const std::string command = std::string(VONDREL_PYTHON) +
                              " " VONDREL_SOURCE_DIR "/src/crypto/gen_pi_tables.py " + generated;
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(generated),
            read_file(VONDREL_SOURCE_DIR "/src/crypto/blowfish_pi_tables.inc"));
  std::remove(generated.c_str());
}

TEST(Blowfish, PublishedVectorsWithThePiTables) {
  // Eight-byte keys as two big-endian words, blocks as (left, right).
  struct Case {
    uint32_t key[2], plain[2], cipher[2];
  };
  const Case cases[] = {
      {{0x00000000, 0x00000000}, {0x00000000, 0x00000000}, {0x4EF99745, 0x6198DD78}},
      {{0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x51866FD5, 0xB85ECB8A}},
      {{0x30000000, 0x00000000}, {0x10000000, 0x00000001}, {0x7D856F9A, 0x613063F2}},
      {{0x01234567, 0x89ABCDEF}, {0x11111111, 0x11111111}, {0x61F9C380, 0x2281B096}},
      {{0xFEDCBA98, 0x76543210}, {0x01234567, 0x89ABCDEF}, {0x0ACEAB0F, 0xC6A0A28D}},
  };
  for (const Case& c : cases) {
    // The key schedule changes the state in place, so each case starts from a fresh copy of the pi
    // tables; a reused one would still carry the previous key.
    BlowfishState state = blowfish_pi_state();
    blowfish_key_schedule(state, c.key);
    uint32_t l = c.plain[0], r = c.plain[1];
    blowfish_encrypt(state, l, r);
    EXPECT_EQ(l, c.cipher[0]) << std::hex << c.key[0];
    EXPECT_EQ(r, c.cipher[1]) << std::hex << c.key[0];
    blowfish_decrypt(state, l, r);
    EXPECT_EQ(l, c.plain[0]);
    EXPECT_EQ(r, c.plain[1]);
  }
}

TEST(TextCipher, InitialTableIsMovedOnByTwoWords) {
  const BlowfishState s = cipher_initial_state();
  EXPECT_EQ(s.p[0], 0x243F6A88u);
  EXPECT_EQ(s.p[17], 0x8979FB1Bu);
  // The box words sit two places later than in the pi tables, counted across box borders, behind
  // two zeros. Word 254 of box 0 thus lands at word 0 of box 1, and word 253 of box 3 at word 255,
  // which leaves no room for the last two pi words.
  EXPECT_EQ(s.s[0][0], 0u);
  EXPECT_EQ(s.s[0][1], 0u);
  EXPECT_EQ(s.s[0][2], 0xD1310BA6u);
  EXPECT_EQ(s.s[1][0], 0x08BA4799u);
  EXPECT_EQ(s.s[1][1], 0x6E85076Au);
  EXPECT_EQ(s.s[1][2], 0x4B7A70E9u);
  EXPECT_EQ(s.s[3][255], 0xCE77E25Bu);
}

TEST(TextCipher, KnownEnvelopes) {
  // From tests/crypto/cipher_vectors.py, a separate writing of the cipher.
  struct Case {
    const char *text, *key;
    uint32_t v0, v1;
    const char* envelope;
  };
  // The vector opens the envelope with the low byte of each word first: 0x4B3D3B00 becomes 00 3B
  // 3D 4B, encoded as the leading "ADs9S". Empty text still yields one encrypted block, 16 bytes
  // in all.
  const Case cases[] = {
      {"", "", 0x00000000u, 0x00000000u, "AAAAAAAAAAA9fcWo4DVwGQ=="},
      {"Hello, World!", "secret", 0x4B3D3B00u, 0x0754D4C0u,
       "ADs9S8DUVAclVK7nrY/vqAYIxfZlEOhliR4Lj7hTVaI="},
      {"exactly 16 bytes", "a key of more than sixteen bytes", 0xFFFFFFFFu, 0x89ABCDEFu,
       "/////+/Nq4lSNhYOUp/jIIvw93sOzPGSXcJIfKCYJsQ="},
      {"\xe4\xf6\xfc \xff\x80 trailing  ", "0123456789abcdef", 0x7FFFD27Fu, 0xFFFFFFFFu,
       "f9L/f/////9paUz3slXjVqsrMF1dJd+WySy5TjSQn1GqVpDz5sq/Fg=="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sealed(c.text, c.key, c.v0, c.v1), c.envelope) << c.text;
    EXPECT_STREQ(BlowFishDeCrypt(c.envelope, c.key), c.text) << c.text;
  }
}

TEST(TextCipher, HeaderDecidesTheLength) {
  // Envelopes whose header says 20 bytes for the text "abc", and 5 for "ab\0cd".
  EXPECT_STREQ(BlowFishDeCrypt("AQAAAAIAAACvyw/OtSDhMtu66Hq0NGvE", "k"),
               ("abc" + std::string(17, ' ')).c_str());
  EXPECT_STREQ(BlowFishDeCrypt("AQAAAAIAAACuzaQN3PBy0ir0IphSdrFg", "k"), "ab");
}

TEST(TextCipher, RoundTripsEveryLengthThatEncrypts) {
  std::string text;
  for (std::size_t n = 0; n <= kCipherMaxText; ++n) {
    const std::string envelope = BlowFishCrypt(text.c_str(), "key");
    // Eight vector bytes, then the text and 8 header bytes rounded up to whole blocks. For n = 1
    // that is 8 + 16 = 24 bytes or 32 characters; for n = 504 it is 8 + 512 = 520 bytes or 696
    // characters.
    ASSERT_EQ(envelope.size(), text::base64_encoded_size(8 + (n + 8 + 7) / 8 * 8)) << n;
    ASSERT_EQ(BlowFishDeCrypt(envelope.c_str(), "key"), text) << n;
    // Growing the text after the checks keeps its length equal to n. Every third character is a
    // space, so some texts end in one; the others lie between 1 and 255, since a zero would cut
    // the text short at c_str().
    text.push_back(static_cast<char>(n % 3 == 0 ? ' ' : 1 + (n * 37) % 255));
  }
  EXPECT_EQ(std::string(BlowFishCrypt("", "k")).size(), 24u);
  EXPECT_EQ(std::string(BlowFishCrypt("a", "k")).size(), 32u);
  EXPECT_EQ(std::string(BlowFishCrypt(std::string(504, 'x').c_str(), "k")).size(), 696u);
  EXPECT_EQ(BlowFishCrypt(std::string(505, 'x').c_str(), "k"), std::string(1024, ' '));
  EXPECT_EQ(BlowFishCrypt(std::string(5000, 'x').c_str(), "k"), std::string(1024, ' '));
}

TEST(TextCipher, KeyBlockOfSixteenBytes) {
  const char* text = "the same text";
  // Keys that agree in their first 16 bytes are the same key.
  EXPECT_EQ(sealed(text, "0123456789abcdefXYZ", 1, 2), sealed(text, "0123456789abcdef", 1, 2));
  // A shorter key is completed from its own MD5 digits.
  const auto digits = md5_hex("abc");
  // Three key characters and 13 digits fill the 16 bytes.
  const std::string completed = "abc" + std::string(digits.data(), 13);
  EXPECT_EQ(sealed(text, "abc", 1, 2), sealed(text, completed, 1, 2));
  const auto empty_digits = md5_hex("");
  EXPECT_EQ(sealed(text, "", 1, 2), sealed(text, std::string(empty_digits.data(), 16), 1, 2));
  EXPECT_NE(sealed(text, "abd", 1, 2), sealed(text, "abc", 1, 2));
  EXPECT_STREQ(BlowFishDeCrypt(BlowFishCrypt(text, nullptr), ""), text);
}

TEST(TextCipher, VectorFromTheClock) {
  const std::string first = BlowFishCrypt("same", "key");
  // Without the pause both calls could read the same clock value and give equal envelopes.
  Sleep(2);
  const std::string second = BlowFishCrypt("same", "key");
  EXPECT_NE(first, second);
  EXPECT_STREQ(BlowFishDeCrypt(first.c_str(), "key"), "same");
  EXPECT_STREQ(BlowFishDeCrypt(second.c_str(), "key"), "same");
}

TEST(TextCipher, EnvelopesWithoutAWholeBlockOrTooLong) {
  const std::string good = BlowFishCrypt("text", "key");
  const std::string longest = sealed(std::string(504, 'z'), "key", 5, 6);
  const char* const empty_results[] = {
      "", "AAAA", "AAAAAAAAAAAAAAAAAAAA",  // fewer than 16 bytes
  };
  for (const char* envelope : empty_results)
    EXPECT_STREQ(BlowFishDeCrypt(envelope, "key"), "") << envelope;
  // The decoder takes no text that ends in a line break or leaves characters over.
  EXPECT_STREQ(BlowFishDeCrypt((good + "\r\n").c_str(), "key"), "");
  EXPECT_STREQ(BlowFishDeCrypt((good + "AB").c_str(), "key"), "");
  EXPECT_EQ(BlowFishDeCrypt(longest.c_str(), "key"), std::string(504, 'z'));
  // These 524 bytes take 700 characters, one group of four more than the longest envelope.
  EXPECT_STREQ(BlowFishDeCrypt(EncodeBase64(std::string(524, 'x').c_str()), "key"), "");
  EXPECT_STREQ(BlowFishDeCrypt(nullptr, nullptr), "");
}

TEST(TextCipher, WrongKeysAndNoiseNeverFail) {
  // The fixed seed gives the same noise and keys on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string noise(random() % 720, '\0');
    for (char& c : noise) c = static_cast<char>(1 + random() % 255);
    const std::string envelope = EncodeBase64(noise.c_str());
    const std::string key = std::to_string(random());
    // A wrong key can turn the header into any length, so only an upper bound on the result is
    // checked.
    EXPECT_LE(std::string(BlowFishDeCrypt(envelope.c_str(), key.c_str())).size(), kCipherFailWidth);
    EXPECT_LE(std::string(BlowFishDeCrypt(noise.c_str(), key.c_str())).size(), kCipherFailWidth);
  }
  const std::string envelope = BlowFishCrypt("secret text", "right key");
  EXPECT_NE(BlowFishDeCrypt(envelope.c_str(), "wrong key"), std::string("secret text"));
}

}  // namespace
