// SPDX-License-Identifier: MIT
#include "platform/random.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace vondrel::platform {

// Fills a buffer from the kernel's random source and returns true. If that falls short, a
// generator seeded from the clock, process id and a call counter fills the rest and the result is
// false, so callers can tell guessable bytes apart.
bool random_bytes(void* out, std::size_t count) {
  unsigned char* bytes = static_cast<unsigned char*>(out);
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = getrandom(bytes + got, count - got, GRND_NONBLOCK);
    // With GRND_NONBLOCK a source that is not ready yet fails here instead of waiting.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got == count) return true;
  static std::atomic<uint64_t> calls{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t mix = static_cast<uint64_t>(now.tv_sec) * 1000000007u ^
                 static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(getpid()) << 32 ^
                 calls.fetch_add(1) * 0x9E3779B97F4A7C15ull;
  for (; got < count; ++got) {
    mix ^= mix << 13, mix ^= mix >> 7, mix ^= mix << 17;  // xorshift64
    bytes[got] = static_cast<unsigned char>(mix);
  }
  return false;
}

}  // namespace vondrel::platform
