// SPDX-License-Identifier: MIT
// Randomness from the kernel, for identifiers that must not repeat or be guessed.
#pragma once

#include <cstddef>

namespace vondrel::platform {

// Fills `out` with `count` random bytes from the kernel (getrandom). Where it has none to give
// without waiting (early in boot), the bytes are mixed from the clock and the process instead, so
// they still differ between calls; false then.
bool random_bytes(void* out, std::size_t count);

}  // namespace vondrel::platform
