// SPDX-License-Identifier: MIT
#include "crypto/digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/call/last_error.h"
#include "base/call/progress.h"
#include "base/encoding/crc32.h"
#include "base/text/text_primitives.h"

namespace vondrel::crypto {

namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Writes the digest as lower-case hex at `hex`, two characters per byte.
void write_hex(const unsigned char* digest, std::size_t size, char* hex) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < size; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0xF];
  }
}

// The digest of the bytes as hex at `hex`. The digest library fails only when it cannot
// allocate, and then the digits are zeros.
void hex_digest(const EVP_MD* kind, std::string_view bytes, char* hex) {
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int size = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, kind, nullptr)) {
    size = static_cast<unsigned int>(EVP_MD_get_size(kind));
  }
  write_hex(digest, size, hex);
}

// The same for a text whose end may not be known yet: one that ends at its first zero byte is
// measured in pieces small enough to stay in the cache until the digest reads them.
void hex_digest_of_text(const EVP_MD* kind, text::TerminatedText text, Output& out) {
  const auto hex_size = static_cast<std::size_t>(2 * EVP_MD_get_size(kind));
  if (text.ended()) {  // digested before the output grows, as it may hold the text
    char hex[2 * EVP_MAX_MD_SIZE];
    hex_digest(kind, text.view(), hex);
    out.append({hex, hex_size});
    return;
  }
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (context && EVP_DigestInit_ex(context.get(), kind, nullptr)) {
    constexpr std::size_t kPiece = 64 * 1024, kStep = 2048, kLine = 64;
    for (const char* at = text.chars();; at += kPiece) {
      const std::size_t n = ::strnlen(at, kPiece);
      if (n < kPiece) {
        EVP_DigestUpdate(context.get(), at, n);
        break;
      }
      // While the digest works on this piece, the next one is fetched from memory, so that
      // measuring it finds it in the cache. A prefetch never faults, even past the text's end.
      for (std::size_t done = 0; done < kPiece; done += kStep) {
        for (std::size_t line = 0; line < kStep; line += kLine) {
          __builtin_prefetch(at + kPiece + done + line);
        }
        EVP_DigestUpdate(context.get(), at + done, kStep);
      }
    }
    EVP_DigestFinal_ex(context.get(), digest, nullptr);
  }
  write_hex(digest, hex_size / 2, out.reserve(hex_size));
}

void signed_decimal(uint32_t crc, Output& out) { text::decimal(static_cast<int32_t>(crc), out); }

}  // namespace

std::array<char, kMd5HexSize> md5_hex(std::string_view bytes) {
  std::array<char, kMd5HexSize> hex;
  hex_digest(EVP_md5(), bytes, hex.data());
  return hex;
}

void append_md5_hex(std::string_view bytes, Output& out) {
  hex_digest(EVP_md5(), bytes, out.reserve(kMd5HexSize));
}

void append_sha1_hex(std::string_view bytes, Output& out) {
  hex_digest(EVP_sha1(), bytes, out.reserve(kSha1HexSize));
}

void md5_text(text::TerminatedText text, Output& out) { hex_digest_of_text(EVP_md5(), text, out); }

void sha1_text(text::TerminatedText text, Output& out) {
  hex_digest_of_text(EVP_sha1(), text, out);
}

void crc32_text(std::string_view text, Output& out) {
  if (!text.empty()) signed_decimal(checksum::crc32_update(0, text), out);
}

void crc32_file_text(std::string_view path, Output& out) {
  const FileCrc result = file_crc32(path);
  if (result.error == ECANCELED)
    base::cancelled("CRC32FileName");
  else if (result.error != 0)
    base::fail("CRC32FileName", result.error);
  signed_decimal(result.crc, out);
}

}  // namespace vondrel::crypto
