#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace vondrel::platform {

namespace {

int64_t clock_ms(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

void delay(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A relative sleep resumed with the remaining time after each signal.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

int64_t monotonic_ms() { return clock_ms(CLOCK_MONOTONIC); }

int64_t boot_ms() { return clock_ms(CLOCK_BOOTTIME); }

}  // namespace vondrel::platform
