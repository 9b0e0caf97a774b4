// SPDX-License-Identifier: MIT
#include "base/crc32.h"

#include <isa-l/crc.h>
#include <zlib.h>

namespace vondrel::checksum {

// ISA-L's reflected CRC-32 is zlib's (and so ZIP's): same polynomial, same start and final
// inversion, so a running CRC carries over between calls. It picks the widest carry-less
// multiplication the processor has at its first call.
uint32_t crc32_update(uint32_t crc, std::string_view bytes) {
  if (bytes.empty()) return crc;
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

uint32_t crc32_joined(uint32_t first, uint32_t second, uint64_t second_length) {
  return static_cast<uint32_t>(
      crc32_combine64(first, second, static_cast<z_off64_t>(second_length)));
}

}  // namespace vondrel::checksum
