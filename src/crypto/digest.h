// SPDX-License-Identifier: MIT
// Digests and checksums: MD5 and SHA-1 as lower-case hex text, and the CRC-32 of ZIP and PNG.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/call/output.h"
#include "base/text/terminated_text.h"

namespace vondrel::crypto {

inline constexpr std::size_t kMd5HexSize = 32;
inline constexpr std::size_t kSha1HexSize = 40;

// The MD5 digest of the bytes as 32 lower-case hex digits.
std::array<char, kMd5HexSize> md5_hex(std::string_view bytes);
// Appends the 32 hex digits of the MD5 digest.
void append_md5_hex(std::string_view bytes, Output& out);
// Appends the 40 hex digits of the SHA-1 digest.
void append_sha1_hex(std::string_view bytes, Output& out);

// The CRC-32 of a whole regular file, read in bounded blocks. A file that cannot be opened or
// read, or any other kind of entry (a FIFO, a device, a folder), gives crc 0 and the errno.
struct FileCrc {
  uint32_t crc;
  int error;
};
FileCrc file_crc32(std::string_view path);

// The exports: hex digests, and CRC-32 values as signed decimal text. The digests read a text
// whose end is not known yet in place, measuring it piece by piece while digesting, so that a long
// text comes from memory once rather than twice. The text may lie in the result area, since the
// digest is complete before its hex digits are written.
void md5_text(text::TerminatedText text, Output& out);
void sha1_text(text::TerminatedText text, Output& out);
void crc32_text(std::string_view text, Output& out);  // empty text for an empty text
// "0" and a reason when the file cannot be read
void crc32_file_text(std::string_view path, Output& out);

}  // namespace vondrel::crypto
