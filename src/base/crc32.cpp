// SPDX-License-Identifier: MIT
#include "base/crc32.h"

#include <libdeflate.h>
#include <zlib.h>

namespace vondrel::checksum {

uint32_t crc32_update(uint32_t crc, std::string_view bytes) {
  if (bytes.empty()) return crc;
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

uint32_t crc32_joined(uint32_t first, uint32_t second, uint64_t second_length) {
  return static_cast<uint32_t>(
      crc32_combine64(first, second, static_cast<z_off64_t>(second_length)));
}

}  // namespace vondrel::checksum
