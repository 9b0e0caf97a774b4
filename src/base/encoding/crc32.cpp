// SPDX-License-Identifier: MIT
#include "base/encoding/crc32.h"

#include <zlib.h>

#include "base/cpu/cpu_features.h"

#if VONDREL_X86
#include <isa-l/crc.h>
#else
#include <libdeflate.h>
#endif

namespace vondrel::checksum {

// ISA-L's reflected CRC-32 is zlib's (and so ZIP's): same polynomial, same start and final
// inversion, so a running CRC carries over between calls. Both libraries pick the widest
// carry-less multiplication the processor has.
uint32_t crc32_update(uint32_t crc, std::string_view bytes) {
  if (bytes.empty()) return crc;
#if VONDREL_X86
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
#else
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
#endif
}

uint32_t crc32_joined(uint32_t first, uint32_t second, uint64_t second_length) {
  return static_cast<uint32_t>(
      crc32_combine64(first, second, static_cast<z_off64_t>(second_length)));
}

}  // namespace vondrel::checksum
