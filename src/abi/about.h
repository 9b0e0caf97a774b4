// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace vondrel::abi {

// Shows the library's notice with its web page address; returns 0 once it is closed.
int32_t about();

// x + 1 in 32-bit two's-complement arithmetic.
inline int32_t inc_var(int32_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x) + 1u); }

}  // namespace vondrel::abi
