// SPDX-License-Identifier: MIT
// The NEON loops of the separator count (see files/separator_count.h for what each counts).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondrel::files::arm64 {

uint64_t count_byte_neon(const unsigned char* p, std::size_t n, unsigned char c);
uint64_t count_pair_neon(const unsigned char* p, std::size_t n, unsigned char a, unsigned char b);

}  // namespace vondrel::files::arm64
