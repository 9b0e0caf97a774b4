// SPDX-License-Identifier: MIT
// The CRC-32 of ZIP, PNG and gzip, for the digests and the archive alike.
#pragma once

#include <cstdint>
#include <string_view>

namespace vondrel::checksum {

// Folds the bytes into a running CRC-32; 0 starts a new checksum and is the CRC of no bytes.
uint32_t crc32_update(uint32_t crc, std::string_view bytes);

// The CRC-32 of two pieces one after the other, from the CRC of each and the second's length.
uint32_t crc32_joined(uint32_t first, uint32_t second, uint64_t second_length);

}  // namespace vondrel::checksum
