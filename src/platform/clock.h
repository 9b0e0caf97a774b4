// Time services: waiting and monotonic time.
#pragma once

#include <cstdint>

namespace vondrel::platform {

// Returns when `ms` milliseconds have passed (uninterrupted by signals). The count is taken as
// unsigned 32 bits, so -1 waits about 49.7 days.
void delay(uint32_t ms);

// Milliseconds on a monotonic clock (never jumps with the wall clock); for time limits.
int64_t monotonic_ms();

// Milliseconds since boot, suspended time included.
int64_t boot_ms();

}  // namespace vondrel::platform
