#include "crypto/digest.h"

#include <openssl/evp.h>

#include <libdeflate.h>

#include "frame/text_primitives.h"

namespace vondrel::crypto {

namespace {

// Writes the digest of the bytes as lower-case hex at `hex` (2 x the digest size).
void hex_digest(const EVP_MD* kind, std::string_view bytes, char* hex) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, kind, nullptr)) {
    // Only an allocation failure inside the digest library gets here.
    size = static_cast<unsigned int>(EVP_MD_get_size(kind));
    std::fill(digest, digest + size, 0);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned int i = 0; i < size; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0xF];
  }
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

uint32_t crc32_update(uint32_t crc, std::string_view bytes) {
  if (bytes.empty()) return crc;
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

void md5_text(std::string_view text, Output& out) { append_md5_hex(text, out); }

void sha1_text(std::string_view text, Output& out) { append_sha1_hex(text, out); }

void crc32_text(std::string_view text, Output& out) {
  if (!text.empty()) signed_decimal(crc32_update(0, text), out);
}

void crc32_file_text(std::string_view path, Output& out) { signed_decimal(file_crc32(path), out); }

}  // namespace vondrel::crypto
