// SPDX-License-Identifier: MIT
// The SSE2 and AVX2 loops of the separator count (see files/separator_count.h for what each
// counts). The AVX2 ones may only run where the processor has AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondrel::files::x86 {

uint64_t count_byte_sse2(const unsigned char* p, std::size_t n, unsigned char c);
uint64_t count_byte_avx2(const unsigned char* p, std::size_t n, unsigned char c);
uint64_t count_pair_sse2(const unsigned char* p, std::size_t n, unsigned char a, unsigned char b);
uint64_t count_pair_avx2(const unsigned char* p, std::size_t n, unsigned char a, unsigned char b);

}  // namespace vondrel::files::x86
